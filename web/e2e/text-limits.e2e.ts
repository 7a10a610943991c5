// Google refuses a title over 1,024 characters and notes over 8,192. Pasted
// into any field of the program, a longer text is cut to that length, so
// what reaches Google is taken and nothing typed is lost to a refusal.
import { describe, expect, it } from 'vitest';

import { browserAndEmulator, eventually, heldTasks, listRow, openMainWindow, taskRow, windowPerTest } from './main-window-support';
import { openEmulatorWindow, signedInRecord, WINDOW_SIZES } from './signed-in-window';

import type { Locator, Page } from 'playwright-core';

const stand = browserAndEmulator();
const held = windowPerTest(() => stand.emulator, {
  taskLists: [{ id: 'work', title: 'Work', tasks: [{ id: 'T', title: 'Plan' }] }],
});

const LONG_TITLE = 'abcdefghij'.repeat(110);
const LONG_NOTES = 'klmnopqrst'.repeat(830);

/** Pastes `text` from the clipboard into the field, over what it holds, as Ctrl+V does. */
async function paste(page: Page, field: Locator, text: string) {
  await page.evaluate((value) => navigator.clipboard.writeText(value), text);
  await field.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Control+V');
}

interface HeldWorld {
  taskLists: { title: string; tasks: { id: string; title: string; notes?: string; parent?: string }[] }[];
}
const world = async () => (await stand.emulator.control('GET', 'state')) as HeldWorld;
const heldTitles = async () => (await world()).taskLists.flatMap((list) => [list.title, ...list.tasks.map((task) => task.title)]);
/** Waits until Google holds a text of `length` characters among what `read` answers. */
const googleHolds = async (read: () => Promise<(string | undefined)[]>, length: number) =>
  (await eventually(read, (texts) => texts.some((text) => text?.length === length))).filter((text) => (text?.length ?? 0) > 100);

describe('a text longer than Google takes, pasted', () => {
  it.each<[string, (page: Page) => Promise<Locator>, string, 'Enter' | null]>([
    ['into the new-task input', async (page) => page.getByPlaceholder('New task'), LONG_TITLE, 'Enter'],
    ['into the detail panel\'s title', async (page) => {
      await taskRow(page, 'Plan').click();
      return page.locator('input[name="title"]');
    }, LONG_TITLE, null],
    ['into the detail panel\'s notes', async (page) => {
      await taskRow(page, 'Plan').click();
      return page.getByPlaceholder('Add description');
    }, LONG_NOTES, null],
    ['into the new-sub-task input', async (page) => {
      await taskRow(page, 'Plan').click();
      return page.getByPlaceholder('Add subtask (Enter to save)');
    }, LONG_TITLE, 'Enter'],
    ['into the new-list input', async (page) => {
      await page.getByRole('button', { name: 'Create new list' }).click();
      return page.getByPlaceholder('List name');
    }, LONG_TITLE, 'Enter'],
    ['into the list\'s rename input', async (page) => {
      await page.getByRole('button', { name: '⋮', exact: true }).click();
      await page.getByRole('menuitem', { name: /Rename/ }).click();
      return page.getByRole('textbox', { name: 'Work' });
    }, LONG_TITLE, 'Enter'],
  ])('%s reaches Google cut to its length', async (_field, open, text, key) => {
    const { page } = (held.win = await openMainWindow(stand.harness, stand.emulator));
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    await listRow(page, 'Work').click();
    await taskRow(page, 'Plan').waitFor();
    const field = await open(page);
    await paste(page, field, text);
    const limit = text === LONG_NOTES ? 8192 : 1024;
    expect(await field.inputValue()).toBe(text.slice(0, limit));
    if (key) await field.press(key);
    const read = text === LONG_NOTES ? async () => (await heldTasks(stand.emulator, 'work')).map((task) => task.notes) : heldTitles;
    expect(await googleHolds(read, limit)).toEqual([text.slice(0, limit)]);
    await page.waitForLoadState('networkidle');
    expect(await page.getByRole('alert').count()).toBe(0);
  });

  it.each([
    ['the quick-add window', '#/quick-add', WINDOW_SIZES.quickAdd, 'What needs to be done?'],
    ['the tray\'s add form', '#/tray', WINDOW_SIZES.tray, 'Add a task for today...'],
  ])('into %s reaches Google cut to its length', async (_window, route, viewport, placeholder) => {
    const win = await openEmulatorWindow(stand.harness, stand.emulator, { route, viewport, auth: await signedInRecord(stand.emulator) });
    held.win = win;
    const { page } = win;
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    if (route === '#/tray') {
      await page.getByRole('heading', { name: 'Today' }).waitFor();
      await page.getByRole('button', { name: 'Add a task' }).first().click();
    } else {
      await page.locator('[data-view="QuickAddView"][data-ready]').waitFor();
    }
    const field = page.getByPlaceholder(placeholder);
    await paste(page, field, LONG_TITLE);
    expect(await field.inputValue()).toBe(LONG_TITLE.slice(0, 1024));
    await field.press('Enter');
    expect(await googleHolds(heldTitles, 1024)).toEqual([LONG_TITLE.slice(0, 1024)]);
  });
});
