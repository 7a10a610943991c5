// What desktop users expect of the controls: a sub-task's handle beside its
// circle, not over it; quick add's date field showing the chosen date in the
// interface language, or nothing; a double click on a button selecting no
// text; and a new list brought into view.
import { describe, expect, it } from 'vitest';

import { DEFAULT_PREFERENCES } from './harness';
import { browserAndEmulator, listRow, openMainWindow, taskRow, windowPerTest } from './main-window-support';
import { openEmulatorWindow, signedInRecord, WINDOW_SIZES } from './signed-in-window';

const stand = browserAndEmulator();
const SEED = {
  taskLists: [
    {
      id: 'work',
      title: 'Work',
      tasks: [
        { id: 'A', title: 'Alpha' },
        { id: 'A1', title: 'First part', parent: 'A' },
        { id: 'A2', title: 'Second part', parent: 'A' },
        { id: 'B', title: 'Bravo' },
      ],
    },
    ...Array.from({ length: 24 }, (_, i) => ({ id: `l${i}`, title: `List ${String(i + 1).padStart(2, '0')}`, tasks: [] })),
  ],
};
const held = windowPerTest(() => stand.emulator, SEED);

describe('controls', () => {
  it('keeps a sub-task\'s drag handle clear of its completion circle under the pointer', async () => {
    const win = (held.win = await openMainWindow(stand.harness, stand.emulator));
    const { page } = win;
    await listRow(page, 'Work').click();
    await taskRow(page, 'Alpha').first().click();
    const row = page.locator('[data-subtask-id="A1"]');
    await row.hover();
    const handle = row.getByRole('button', { name: '⋮⋮ First part' });
    await expect.poll(() => handle.evaluate((button) => getComputedStyle(button).opacity)).toBe('1');
    await win.screenshot('controls-subtask-hover');
    const boxes = await row.evaluate((element) => {
      const handleBox = element.querySelector('button')!;
      const ink = document.createRange();
      ink.selectNodeContents(handleBox);
      const circle = element.querySelector('[role="checkbox"]')!.getBoundingClientRect();
      return { handleRight: Math.max(handleBox.getBoundingClientRect().right, ink.getBoundingClientRect().right), circleLeft: circle.left };
    });
    expect(boxes.handleRight).toBeLessThanOrEqual(boxes.circleLeft);
  });

  it('selects no text with a double click on the detail panel\'s Delete or on a row', async () => {
    const win = (held.win = await openMainWindow(stand.harness, stand.emulator));
    const { page } = win;
    await listRow(page, 'Work').click();
    await taskRow(page, 'Alpha').first().click();
    await page.getByRole('button', { name: 'Delete', exact: true }).dblclick();
    await taskRow(page, 'Alpha').waitFor({ state: 'detached' });
    expect(await page.evaluate(() => window.getSelection()?.toString() ?? '')).toBe('');
    // Where the panel closes under a double click, its second click lands on
    // the row now under the pointer, a control too: no word of it is selected.
    await taskRow(page, 'Bravo').locator('.text-task-title').dblclick();
    expect(await page.evaluate(() => window.getSelection()?.toString() ?? '')).toBe('');
  });

  it('brings a new list into view', async () => {
    const win = (held.win = await openMainWindow(stand.harness, stand.emulator, { viewport: { width: 900, height: 600 } }));
    const { page } = win;
    await page.getByRole('button', { name: 'Create new list' }).click();
    await page.getByPlaceholder('List name').fill('Fresh list');
    await page.getByPlaceholder('List name').press('Enter');
    const row = listRow(page, 'Fresh list');
    await row.waitFor();
    const scroller = page.locator('aside .overflow-y-auto').first();
    await expect
      .poll(async () => {
        const [rowBox, areaBox] = [await row.boundingBox(), await scroller.boundingBox()];
        return rowBox !== null && areaBox !== null && rowBox.y >= areaBox.y && rowBox.y + rowBox.height <= areaBox.y + areaBox.height;
      })
      .toBe(true);
    await win.screenshot('controls-new-list-in-view');
  });
});

// 2031-01-02 and 2031-01-15, written as each language writes them.
const DATE_FORMS = { en: ['1/2/2031', '1/15/2031'], 'zh-TW': ['2031/1/2', '2031/1/15'], 'zh-CN': ['2031/1/2', '2031/1/15'] };

describe('quick add\'s date field', () => {
  it.each(Object.entries(DATE_FORMS))('shows nothing for a chip and a typed date in the form of %s', async (language, [form, picked]) => {
    const win = (held.win = await openEmulatorWindow(stand.harness, stand.emulator, {
      route: '#/quick-add',
      viewport: WINDOW_SIZES.quickAdd,
      auth: await signedInRecord(stand.emulator),
      preferences: { ...DEFAULT_PREFERENCES, general: { ...DEFAULT_PREFERENCES.general, language } },
    }));
    const { page } = win;
    await page.locator('[data-ready]').waitFor();
    await page.waitForFunction((lang) => document.documentElement.lang === lang, language);
    const field = page.locator('input[type="text"]').nth(1);
    await page.getByRole('button', { pressed: false }).nth(1).click();
    expect(await field.inputValue()).toBe('');
    expect(await field.getAttribute('placeholder')).toBeNull();
    await win.screenshot(`controls-quick-add-chip-${language}`);

    await field.fill('2031-01-02');
    await field.press('Enter');
    await expect.poll(() => field.inputValue()).toBe(form);
    expect(await page.getByRole('button', { pressed: true }).count()).toBe(0);
    await win.screenshot(`controls-quick-add-date-${language}`);

    // The calendar covers the small window and closes on a day picked with the mouse.
    await page.getByRole('button', { name: '📅' }).click();
    const calendar = page.getByRole('dialog');
    await calendar.waitFor();
    await win.screenshot(`controls-quick-add-calendar-${language}`);
    await calendar.locator('td:not([data-outside]) button', { hasText: /^15$/ }).click();
    await calendar.waitFor({ state: 'detached' });
    await expect.poll(() => field.inputValue()).toBe(picked);
  });
});
