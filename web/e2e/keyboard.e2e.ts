// The main window and quick add with the keyboard alone: a list opens with
// Enter, a task row is reached with Tab and opens its detail panel with Enter,
// the due date is set and cleared in its field and its calendar, the
// delete-list dialog holds the focus and cancels with Escape, and every control
// that takes the focus shows it, in both themes.
import { describe, expect, it } from 'vitest';

import { DEFAULT_PREFERENCES } from './harness';
import { browserAndEmulator, due, heldTasks, listRow, localDate, openMainWindow, taskRow, windowPerTest } from './main-window-support';
import { openEmulatorWindow, signedInRecord, WINDOW_SIZES } from './signed-in-window';

import type { Locator, Page } from 'playwright-core';

const stand = browserAndEmulator();
const SEED = {
  taskLists: [
    {
      id: 'work',
      title: 'Work',
      tasks: [
        { id: 'A', title: 'Alpha' },
        { id: 'B', title: 'Bravo', notes: 'second' },
        { id: 'B1', title: 'Bravo part', parent: 'B' },
      ],
    },
    { id: 'home', title: 'Home', tasks: [{ id: 'H', title: 'Water plants', due: due(0) }] },
    { id: 'errands', title: 'Errands', tasks: [] },
  ],
};
const held = windowPerTest(() => stand.emulator, SEED);

const isFocused = (locator: Locator) => locator.evaluate((element) => element === document.activeElement).catch(() => false);

/** Presses Tab (or Shift+Tab) until `target` has the focus; at most `limit` presses. */
async function tabTo(page: Page, target: Locator, { back = false, limit = 60 } = {}) {
  for (let i = 0; i < limit; i += 1) {
    if (await isFocused(target)) return;
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
  }
  expect(await isFocused(target), 'reached with Tab').toBe(true);
}

const dueOf = async (taskId: string) => (await heldTasks(stand.emulator, 'work')).find((task) => task.id === taskId)?.due;

describe('the main window by keyboard', () => {
  it('opens a list and a task, sets and clears the due date, and deletes a list', async () => {
    const win = (held.win = await openMainWindow(stand.harness, stand.emulator));
    const { page } = win;
    await page.getByPlaceholder('Search').focus();

    // A list row: Space picks it up for a drag (Escape puts it back), Enter opens it.
    await tabTo(page, listRow(page, 'Work'));
    await page.keyboard.press('Space');
    await expect.poll(() => listRow(page, 'Work').getAttribute('aria-pressed')).toBe('true');
    await page.keyboard.press('Escape');
    await expect.poll(() => listRow(page, 'Work').getAttribute('aria-pressed')).not.toBe('true');
    await page.keyboard.press('Enter');
    await expect.poll(() => listRow(page, 'Work').getAttribute('aria-current')).toBe('true');
    await page.getByRole('heading', { level: 1, name: 'Work' }).waitFor();

    // A task row: reached with Tab, opened with Enter, which puts the focus in the panel's title.
    await tabTo(page, taskRow(page, 'Bravo').first());
    await win.screenshot('keyboard-task-row-focused');
    await page.keyboard.press('Enter');
    const title = page.locator('input[name="title"]');
    await expect.poll(() => title.inputValue()).toBe('Bravo');
    await expect.poll(() => isFocused(title)).toBe(true);

    // The due date: the calendar opens on today with ArrowDown, a day is picked with the arrows and Enter.
    const field = page.locator('#due-date-input');
    await tabTo(page, field);
    await page.keyboard.press('ArrowDown');
    const calendar = page.getByRole('dialog');
    await expect.poll(() => calendar.evaluate((box) => box.contains(document.activeElement)).catch(() => false)).toBe(true);
    await win.screenshot('keyboard-calendar-open');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    await calendar.waitFor({ state: 'detached' });
    await expect.poll(() => dueOf('B')).toBe(due(1));
    expect(await isFocused(field)).toBe(true);
    await expect.poll(() => taskRow(page, 'Bravo').first().getByTestId('due-tag').textContent()).toBe('Tomorrow');

    // Typed in the language's form, then cleared by emptying the field.
    await page.keyboard.press('ControlOrMeta+A');
    await page.keyboard.type('1/2/2031');
    await page.keyboard.press('Enter');
    await expect.poll(() => dueOf('B')).toBe('2031-01-02T00:00:00.000Z');
    expect(await field.inputValue()).toBe('1/2/2031');
    await page.keyboard.press('ControlOrMeta+A');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Enter');
    await expect.poll(() => dueOf('B')).toBeUndefined();

    // The delete dialog: the focus on its buttons, Tab stays inside, Escape cancels.
    const menuButton = page.getByRole('button', { name: '⋮', exact: true });
    await tabTo(page, menuButton, { back: true });
    await page.keyboard.press('Enter');
    const deleteItem = page.getByRole('menuitem', { name: /Delete/ });
    await tabTo(page, deleteItem);
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('alertdialog');
    await dialog.waitFor();
    await win.screenshot('keyboard-delete-dialog');
    expect(await isFocused(dialog.getByRole('button', { name: 'Cancel' }))).toBe(true);
    for (let i = 0; i < 5; i += 1) {
      await page.keyboard.press('Tab');
      expect(await dialog.evaluate((box) => box.contains(document.activeElement))).toBe(true);
    }
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    expect((await stand.emulator.control('GET', 'state')) as object).toMatchObject({ taskLists: expect.arrayContaining([expect.objectContaining({ id: 'work' })]) });

    await tabTo(page, menuButton);
    await page.keyboard.press('Enter');
    await tabTo(page, deleteItem);
    await page.keyboard.press('Enter');
    await dialog.waitFor();
    await tabTo(page, dialog.getByRole('button', { name: 'Delete' }));
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    await listRow(page, 'Work').waitFor({ state: 'detached' });
    const state = (await stand.emulator.control('GET', 'state')) as { taskLists: { id: string }[] };
    expect(state.taskLists.map((list) => list.id)).toEqual(['home', 'errands']);
  });

  it('closes the calendar on a day picked with the mouse', async () => {
    const win = (held.win = await openMainWindow(stand.harness, stand.emulator));
    const { page } = win;
    await listRow(page, 'Work').click();
    await taskRow(page, 'Alpha').click();
    await page.getByRole('button', { name: '📅' }).first().click();
    const calendar = page.getByRole('dialog');
    await calendar.waitFor();
    const day = Number(localDate(0).slice(8, 10));
    await calendar.locator('td:not([data-outside]) button', { hasText: new RegExp(`^${day}$`) }).click();
    await calendar.waitFor({ state: 'detached' });
    await expect.poll(() => dueOf('A')).toBe(due(0));
  });
});

// What a focused control draws: an outline or a ring of its own or of the box around it.
function focusShown(page: Page) {
  return page.evaluate(() => {
    const element = document.activeElement as HTMLElement | null;
    if (!element || element === document.body) return { name: 'nothing', shown: false };
    const visible = (node: Element) => {
      const style = getComputedStyle(node);
      const outline = style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0 && style.outlineColor !== 'rgba(0, 0, 0, 0)';
      return outline || style.boxShadow !== 'none';
    };
    const shown = visible(element) || (element.parentElement !== null && visible(element.parentElement) && element.parentElement.matches(':focus-within'));
    const name = `${element.tagName.toLowerCase()} ${element.getAttribute('aria-label') ?? element.textContent?.trim().slice(0, 30) ?? ''}`;
    return { name, shown };
  });
}

/**
 * Tabs through the page from where the focus is until it leaves the page's
 * last control, and answers the controls that showed no focus; at least
 * `stops` controls must be passed.
 */
async function unmarkedStops(page: Page, stops: number) {
  const unmarked: string[] = [];
  for (let passed = 0; passed < 100; passed += 1) {
    await page.keyboard.press('Tab');
    const { name, shown } = await focusShown(page);
    if (name === 'nothing') {
      expect(passed).toBeGreaterThanOrEqual(stops);
      break;
    }
    if (!shown) unmarked.push(name);
  }
  return unmarked;
}

describe('every control shows the keyboard focus', () => {
  it.each(['light', 'dark'] as const)('in the main window, %s', async (colorScheme) => {
    const win = (held.win = await openMainWindow(stand.harness, stand.emulator, { colorScheme }));
    const { page } = win;
    await listRow(page, 'Work').click();
    await taskRow(page, 'Bravo').first().click();
    await page.locator('input[name="title"]').waitFor();
    await page.locator('body').click({ position: { x: 1, y: 1 } });
    expect(await unmarkedStops(page, 20)).toEqual([]);
    await page.getByRole('combobox').first().focus();
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Tab');
    await win.screenshot(`keyboard-focus-sort-menu-${colorScheme}`);
  });

  it.each(['light', 'dark'] as const)('in quick add, %s', async (colorScheme) => {
    const win = (held.win = await openEmulatorWindow(stand.harness, stand.emulator, {
      route: '#/quick-add',
      viewport: WINDOW_SIZES.quickAdd,
      colorScheme,
      auth: await signedInRecord(stand.emulator),
      preferences: DEFAULT_PREFERENCES,
    }));
    const { page } = win;
    await page.locator('[data-ready]').waitFor();
    await page.locator('option[value="work"]').waitFor({ state: 'attached' });
    // The title has the focus; then the three chips, the date field and its
    // button, the list, Cancel (Add is disabled without a title).
    expect(await unmarkedStops(page, 7)).toEqual([]);
    await page.getByRole('combobox').focus();
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Tab');
    await win.screenshot(`keyboard-focus-quick-add-list-${colorScheme}`);
  });
});
