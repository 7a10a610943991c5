import { afterAll, beforeAll, expect, it } from 'vitest';
import { startTestEmulator } from '../src/testing/emulator';
import type { TestEmulator } from '../src/testing/emulator';
import { DEFAULT_PREFERENCES, startHarness } from './harness';
import type { Page } from 'playwright-core';
import type { Harness } from './harness';
import { openEmulatorWindow, signedInRecord, WINDOW_SIZES } from './signed-in-window';

// The quick-add window of the development build against the emulator: the task
// lands in the list the user picked, and the window hides itself.
let harness: Harness;
let emulator: TestEmulator;

beforeAll(async () => {
  [harness, emulator] = await Promise.all([
    startHarness(),
    startTestEmulator({
      user: { email: 'ada@example.com', name: 'Ada Lovelace' },
      taskLists: [
        { id: 'inbox', title: 'Inbox', tasks: [{ title: 'Buy milk' }] },
        { id: 'errands', title: 'Errands' },
      ],
    }),
  ]);
});
afterAll(async () => {
  await Promise.all([harness?.close(), emulator?.close()]);
});

/** The quick-add window, signed in to the emulator. */
const openQuickAdd = async () =>
  openEmulatorWindow(harness, emulator, {
    route: '#/quick-add',
    auth: await signedInRecord(emulator),
    viewport: WINDOW_SIZES.quickAdd,
  });

interface WorldList {
  id: string;
  tasks: { title: string; due?: string }[];
}

it('adds a task with a due date to the chosen list and hides the window', async () => {
  const win = await openQuickAdd();
  const { page } = win;
  // The lists arrive with the window's first sync.
  await page.locator('option[value="errands"]').waitFor({ state: 'attached' });
  await page.locator('[data-ready]').waitFor();
  await page.getByRole('combobox').selectOption('errands');
  await page.getByPlaceholder('What needs to be done?').fill('  Post the parcel ');
  await page.getByRole('button', { name: 'Tomorrow' }).click();
  await win.screenshot('quick-add');

  const due = await page.evaluate(() => {
    const tomorrow = new Date();
    tomorrow.setDate(tomorrow.getDate() + 1);
    const pad = (n: number) => String(n).padStart(2, '0');
    return `${tomorrow.getFullYear()}-${pad(tomorrow.getMonth() + 1)}-${pad(tomorrow.getDate())}`;
  });
  await page.getByRole('combobox').press('Enter');
  await win.waitForCall('close_quick_add');

  const world = (await emulator.control('GET', 'state')) as { taskLists: WorldList[] };
  const errands = world.taskLists.find((list) => list.id === 'errands')!;
  expect(errands.tasks).toEqual([expect.objectContaining({ title: 'Post the parcel', due: `${due}T00:00:00.000Z` })]);
  expect(world.taskLists.find((list) => list.id === 'inbox')!.tasks).toHaveLength(1);
  await expect.poll(() => page.getByPlaceholder('What needs to be done?').inputValue()).toBe('');
  expect(await page.getByRole('combobox').inputValue()).toBe('errands');
  expect(win.errors).toEqual([]);
});

it('names the Ctrl key in its hint, in every language, and Ctrl+Enter adds', async () => {
  const win = await openQuickAdd();
  const { page } = win;
  await page.locator('[data-ready]').waitFor();
  await page.getByText('Press Esc to cancel, Ctrl+Enter to save').waitFor();
  await page.getByPlaceholder('What needs to be done?').fill('Water the plants');
  await page.getByPlaceholder('What needs to be done?').press('Control+Enter');
  await win.waitForCall('close_quick_add');
  const world = (await emulator.control('GET', 'state')) as { taskLists: WorldList[] };
  expect(world.taskLists.find((list) => list.id === 'inbox')!.tasks).toContainEqual(
    expect.objectContaining({ title: 'Water the plants' }),
  );

  for (const [language, hint] of [
    ['zh-TW', '按 Esc 取消，Ctrl+Enter 儲存'],
    ['zh-CN', '按 Esc 取消，Ctrl+Enter 保存'],
  ]) {
    await win.emit('preferences-changed', { ...DEFAULT_PREFERENCES, general: { ...DEFAULT_PREFERENCES.general, language } });
    await page.getByText(hint).waitFor();
    expect(await page.evaluate(() => document.documentElement.lang)).toBe(language);
  }
  await win.screenshot('quick-add-zh-CN');
  expect(win.errors).toEqual([]);
});

/**
 * Hides the window and shows it again, as the shell does between two uses: the
 * page loses the keyboard and gets it back. The page's focus is left to the
 * window's own state, so that it changes as a real window's does. A hidden
 * window's page turns hidden in WebKit; headless Chromium keeps every page
 * visible, so the page's visibility is played here, in the engine's order
 * (hidden after the keyboard left, visible before it comes back).
 */
async function hideAndShow(page: Page) {
  const playVisibility = (state: 'hidden' | 'visible') =>
    page.evaluate((shown) => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => shown });
      document.dispatchEvent(new Event('visibilitychange'));
    }, state);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: false });
  const { windowId } = await cdp.send('Browser.getWindowForTarget');
  await cdp.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'minimized' } });
  await page.waitForFunction(() => !document.hasFocus());
  await playVisibility('hidden');
  await playVisibility('visible');
  await cdp.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'normal' } });
  await page.waitForFunction(() => document.hasFocus());
  await cdp.detach();
}

it('hears Esc and Enter after a click on "Add Task" has left the focus on no control', async () => {
  const win = await openQuickAdd();
  const { page } = win;
  const title = page.getByPlaceholder('What needs to be done?');
  const focused = () => page.evaluate(() => document.activeElement?.tagName);
  const inbox = async () =>
    ((await emulator.control('GET', 'state')) as { taskLists: WorldList[] }).taskLists
      .find((list) => list.id === 'inbox')!
      .tasks.map((task) => task.title);
  await page.locator('[data-ready]').waitFor();
  await title.fill('Sort the mail');
  await page.getByRole('button', { name: 'Add Task' }).click();
  await win.waitForCall('close_quick_add');
  // The emptied title disables the clicked button, and the focus leaves it for no control.
  await expect.poll(focused).toBe('BODY');
  expect(await page.getByRole('button', { name: 'Add Task' }).isDisabled()).toBe(true);

  await hideAndShow(page);
  expect(await focused()).toBe('INPUT');
  await title.evaluate((field: HTMLElement) => field.blur());
  await page.keyboard.press('Escape');
  await win.waitForCall('close_quick_add', 2);

  await hideAndShow(page);
  await page.keyboard.type('Pay the gas bill');
  expect(await title.inputValue()).toBe('Pay the gas bill');
  await page.keyboard.press('Enter');
  await win.waitForCall('close_quick_add', 3);
  expect(await inbox()).toEqual(expect.arrayContaining(['Sort the mail', 'Pay the gas bill']));

  // A chip or Cancel clicked before the window hid gives the focus back to the
  // title when it comes back: typing goes there, and Space presses nothing.
  for (const control of ['Today', 'Cancel']) {
    await page.getByRole('button', { name: control }).click();
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe(control);
    await hideAndShow(page);
    expect(await focused()).toBe('INPUT');
    await page.keyboard.type(`Mend the ${control} fence`);
    expect(await title.inputValue()).toBe(`Mend the ${control} fence`);
    await title.fill('');
  }
  expect(await page.getByRole('button', { name: 'Today' }).getAttribute('aria-pressed')).toBe('true');
  expect(win.errors).toEqual([]);
});
