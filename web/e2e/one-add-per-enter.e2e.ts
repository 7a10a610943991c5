// On a slow network an add gives no answer for seconds. Enter pressed again
// meanwhile must not create the task again: each input that adds shows that it
// is sending, takes no further Enter, and takes a new title once Google has
// answered. And a list, a filter or a search opens at its top, wherever the
// rows before it had been scrolled to.
import { describe, expect, it } from 'vitest';

import { browserAndEmulator, heldTasks, listRow, openMainWindow, taskRow, windowPerTest } from './main-window-support';
import { openEmulatorWindow, signedInRecord, WINDOW_SIZES } from './signed-in-window';

import type { Locator, Page } from 'playwright-core';
import type { OpenedPage } from './harness';

const stand = browserAndEmulator();

const many = (prefix: string) => Array.from({ length: 40 }, (_, i) => ({ id: `${prefix}${i}`, title: `${prefix} task ${i + 1}` }));
const SEED = {
  taskLists: [
    { id: 'work', title: 'Work', tasks: [{ id: 'P', title: 'Plan the week' }, ...many('w')] },
    { id: 'home', title: 'Home', tasks: many('h') },
  ],
};
const held = windowPerTest(() => stand.emulator, SEED);

// Long enough that three presses of Enter all fall inside it on a busy
// machine; the test checks that the field still showed it was sending after
// the last one, so a slower machine cannot make it pass without proving it.
const ANSWER_DELAY_MS = 4000;

interface Road {
  name: string;
  open: () => Promise<{ win: OpenedPage; field: Locator }>;
  titles: () => Promise<string[]>;
  /** What the user does after an add has landed, before typing the next title. */
  next?: (page: Page, field: Locator) => Promise<void>;
}

const titlesIn = async (listId: string) => (await heldTasks(stand.emulator, listId)).map((task) => task.title);

const ROADS: Road[] = [
  {
    name: 'the new-task input',
    open: async () => {
      const win = await openMainWindow(stand.harness, stand.emulator);
      await listRow(win.page, 'Work').click();
      return { win, field: win.page.getByPlaceholder('New task') };
    },
    titles: () => titlesIn('work'),
  },
  {
    name: 'the tray\'s add form',
    open: async () => {
      const win = await openEmulatorWindow(stand.harness, stand.emulator, {
        route: '#/tray',
        viewport: WINDOW_SIZES.tray,
        auth: await signedInRecord(stand.emulator),
      });
      await win.page.locator('[data-ready]').waitFor();
      await win.page.getByRole('button', { name: 'Add a task', exact: true }).first().click();
      return { win, field: win.page.getByPlaceholder('Add a task for today...') };
    },
    titles: () => titlesIn('work'),
    // The form closes after its add; it is opened again for the next one.
    next: async (page, field) => {
      await field.waitFor({ state: 'detached', timeout: 30_000 });
      await page.getByRole('button', { name: 'Add a task', exact: true }).first().click();
    },
  },
  {
    name: 'the new sub-task input',
    open: async () => {
      const win = await openMainWindow(stand.harness, stand.emulator);
      await listRow(win.page, 'Work').click();
      await taskRow(win.page, 'Plan the week').click();
      return { win, field: win.page.getByPlaceholder('Add subtask (Enter to save)') };
    },
    titles: async () => (await heldTasks(stand.emulator, 'work')).filter((task) => task.parent === 'P').map((task) => task.title),
  },
];

// Whether the field shows that it is sending; false once it is gone (the tray's
// form closes after its add), without waiting for it to come back.
const sending = (field: Locator) =>
  field.evaluateAll((inputs) => inputs.some((input) => (input as HTMLInputElement).readOnly && input.getAttribute('aria-busy') === 'true'));

describe('one task per Enter', () => {
  it.each(ROADS)('$name adds once while its add is on its way, and again after the answer', async ({ name, open, titles, next }) => {
    const { win, field } = await open();
    held.win = win;
    await stand.emulator.addFaults({ method: 'POST', path: '/tasks/v1/lists/work/tasks', delayMs: ANSWER_DELAY_MS });
    await field.fill('Jam');
    await field.press('Enter');
    await expect.poll(() => sending(field)).toBe(true);
    await win.screenshot(`one-add-per-enter-${name.replace(/\W+/g, '-')}-sending`);
    await field.press('Enter');
    await field.press('Enter');
    await field.pressSequentially('x');
    expect(await sending(field)).toBe(true);
    expect(await field.inputValue()).toBe('Jam');

    await expect.poll(() => titles()).toContain('Jam');
    await expect.poll(() => sending(field)).toBe(false);
    await next?.(win.page, field);
    await field.fill('Jam again');
    await field.press('Enter');
    await expect.poll(() => titles()).toContain('Jam again');
    expect((await titles()).filter((title) => title.startsWith('Jam'))).toEqual(expect.arrayContaining(['Jam', 'Jam again']));
    expect((await titles()).filter((title) => title === 'Jam')).toHaveLength(1);
  });
});

const rowsScroller = (page: Page) => page.locator('section .overflow-y-auto').first();
const scrollToBottom = async (page: Page) => {
  await rowsScroller(page).evaluate((box) => box.scrollTo(0, box.scrollHeight));
  await expect.poll(() => rowsScroller(page).evaluate((box) => box.scrollTop)).toBeGreaterThan(200);
};

describe('rows open at their top', () => {
  it('after another list, a filter and a search were scrolled down', async () => {
    const win = (held.win = await openMainWindow(stand.harness, stand.emulator, { viewport: { width: 1000, height: 700 } }));
    const { page } = win;
    await listRow(page, 'Work').click();
    await taskRow(page, 'w task 40').waitFor();
    await scrollToBottom(page);

    await listRow(page, 'Home').click();
    await taskRow(page, 'h task 40').waitFor();
    await expect.poll(() => page.getByText('h task 1', { exact: true }).isVisible()).toBe(true);
    expect(await rowsScroller(page).evaluate((box) => box.scrollTop)).toBe(0);
    await win.screenshot('rows-open-at-top-list');

    await scrollToBottom(page);
    await page.getByRole('button', { name: /^All\s*\d+$/ }).click();
    await expect.poll(() => rowsScroller(page).evaluate((box) => box.scrollTop)).toBe(0);

    await scrollToBottom(page);
    await page.getByPlaceholder('Search').fill('task');
    await expect.poll(() => rowsScroller(page).evaluate((box) => box.scrollTop)).toBe(0);
  });
});
