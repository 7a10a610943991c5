import { afterAll, beforeAll, expect, it } from 'vitest';
import { startTestEmulator } from '../src/testing/emulator';
import type { TestEmulator } from '../src/testing/emulator';
import { DEFAULT_PREFERENCES, startHarness } from './harness';
import type { Harness } from './harness';
import { openEmulatorWindow, signedInRecord, WINDOW_SIZES } from './signed-in-window';

// The preferences window of the development build: a change sends the whole
// record, and the broadcast that follows re-labels the window itself.
let harness: Harness;
let emulator: TestEmulator;

beforeAll(async () => {
  [harness, emulator] = await Promise.all([
    startHarness(),
    startTestEmulator({ user: { email: 'ada@example.com', name: 'Ada Lovelace' }, taskLists: [{ id: 'inbox', title: 'Inbox' }] }),
  ]);
});
afterAll(async () => {
  await Promise.all([harness?.close(), emulator?.close()]);
});

it('sends the whole record with a new language and follows it at once', async () => {
  const win = await openEmulatorWindow(harness, emulator, {
    route: '#/preferences',
    auth: await signedInRecord(emulator),
    viewport: WINDOW_SIZES.preferences,
  });
  const { page } = win;
  await page.getByText('ada@example.com').waitFor();
  await win.screenshot('preferences-account');

  await page.getByRole('button', { name: 'General' }).click();
  await page.getByRole('heading', { name: 'General' }).waitFor();
  await win.screenshot('preferences');
  await page.getByRole('combobox', { name: 'Language' }).selectOption('zh-CN');

  const [call] = await win.waitForCall('preferences_set');
  expect(call.args).toEqual({
    preferences: { ...DEFAULT_PREFERENCES, general: { ...DEFAULT_PREFERENCES.general, language: 'zh-CN' } },
  });
  await page.getByRole('heading', { name: '通用' }).waitFor();
  // The language names are never translated.
  expect(await page.getByRole('combobox').first().locator('option').allTextContents()).toEqual([
    'English',
    '繁體中文',
    '简体中文',
  ]);
  await win.screenshot('preferences-zh-CN');
  expect(win.errors).toEqual([]);
});
