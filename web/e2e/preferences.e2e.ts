import type { Locator } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { startTestEmulator } from '../src/testing/emulator';
import type { TestEmulator } from '../src/testing/emulator';
import { answer, DEFAULT_PREFERENCES, startHarness } from './harness';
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

// What a line of a row's text takes; a title or description that needs more has
// been squeezed by the control beside it.
async function lineCount(locator: Locator): Promise<number> {
  return locator.evaluate((element) => {
    const box = element.getBoundingClientRect();
    return Math.round(box.height / parseFloat(getComputedStyle(element).lineHeight));
  });
}

// The whole text is in view: the control neither scrolls nor reaches past the
// inner margins of its row.
async function showsWholeText(control: Locator, row: Locator): Promise<boolean> {
  const scrolls = await control.evaluate((el) => el.scrollWidth > el.clientWidth || el.scrollHeight > el.clientHeight);
  const inside = await row.evaluate((rowElement, controlElement) => {
    const [outer, inner] = [rowElement.getBoundingClientRect(), controlElement.getBoundingClientRect()];
    const style = getComputedStyle(rowElement);
    const [left, right] = [outer.left + parseFloat(style.paddingLeft), outer.right - parseFloat(style.paddingRight)];
    return inner.left >= left - 0.5 && inner.right <= right + 0.5;
  }, await control.elementHandle());
  return !scrolls && inside;
}

it('shows shortcuts with the keys of a PC keyboard and keeps a recording row readable', async () => {
  const win = await harness.openPage({ route: '#/preferences', viewport: WINDOW_SIZES.preferences });
  const { page } = win;
  await page.getByRole('button', { name: 'General' }).click();
  await page.getByRole('heading', { name: 'System Tray' }).waitFor();
  const quickAdd = page.getByRole('button', { name: 'Quick Add Task' });
  expect(await quickAdd.textContent()).toBe('Ctrl+Alt+Super+Space');
  expect(await page.getByRole('button', { name: 'Toggle Main Window' }).textContent()).toBe('Ctrl+Alt+Super+T');

  await quickAdd.click();
  const field = page.getByRole('textbox', { name: 'Quick Add Task' });
  const title = page.getByText('Quick Add Task', { exact: true });
  const row = page.locator('section > div > div', { has: title });
  const rowText = [title, row.getByText('Open quick add window from anywhere')];
  const readable = async (control: Locator) => ({
    lines: await Promise.all(rowText.map(lineCount)),
    whole: await showsWholeText(control, row),
  });
  for (const [keys, shown] of [
    ['Control+Alt+Meta+Space', 'Ctrl+Alt+Super+Space'],
    ['Control+Alt+Meta+Shift+ArrowDown', 'Ctrl+Alt+Super+Shift+ArrowDown'],
    // Wider than the row: the field wraps it.
    ['Control+Alt+Meta+Shift+MediaTrackPrevious', 'Ctrl+Alt+Super+Shift+MediaTrackPrevious'],
  ]) {
    await field.press(keys);
    expect(await field.inputValue()).toBe(shown);
    expect({ keys, ...(await readable(field)) }).toEqual({ keys, lines: [1, 1], whole: true });
    await win.screenshot(`preferences-recording-${shown.length}`);
  }

  // The record keeps its own names; the row shows the long text whole at rest too.
  await page.getByRole('button', { name: 'Save' }).click();
  const [call] = await win.waitForCall('preferences_set');
  const quickAddText = 'Control+Option+Command+Shift+MediaTrackPrevious';
  expect(call.args).toEqual({
    preferences: { ...DEFAULT_PREFERENCES, shortcuts: { ...DEFAULT_PREFERENCES.shortcuts, quickAdd: quickAddText } },
  });
  expect(await quickAdd.textContent()).toBe('Ctrl+Alt+Super+Shift+MediaTrackPrevious');
  expect(await readable(quickAdd)).toEqual({ lines: [1, 1], whole: true });
  await win.screenshot('preferences-shortcut-long');
  expect(win.errors).toEqual([]);
});

it('declares the language of its texts in <html lang>, at start and on every change', async () => {
  const win = await harness.openPage({
    route: '#/preferences',
    preferences: { ...DEFAULT_PREFERENCES, general: { ...DEFAULT_PREFERENCES.general, language: 'zh-TW' } },
    viewport: WINDOW_SIZES.preferences,
  });
  const { page } = win;
  const lang = () => page.evaluate(() => document.documentElement.lang);
  await page.getByRole('button', { name: '一般' }).click();
  expect(await lang()).toBe('zh-TW');
  await page.getByRole('heading', { name: '系統匣' }).waitFor();
  for (const [language, heading] of [
    ['zh-CN', '系统托盘'],
    ['en', 'System Tray'],
  ] as const) {
    await page.getByRole('combobox').first().selectOption(language);
    await page.getByRole('heading', { name: heading }).waitFor();
    expect(await lang()).toBe(language);
  }
  expect(win.errors).toEqual([]);
});

// Only a tab longer than the window can be scrolled; each case starts from one.
it.each([
  ['General', 'About'],
  ['General', 'Account'],
  ['About', 'General'],
])('opens %s scrolled to its end, then %s at its top', async (from, to) => {
  const win = await harness.openPage({ route: '#/preferences', viewport: WINDOW_SIZES.preferences });
  const { page } = win;
  const content = page.locator('main');
  await page.getByRole('button', { name: from }).click();
  await page.getByRole('heading', { name: from, level: 1 }).waitFor();
  await content.evaluate((element) => element.scrollTo(0, element.scrollHeight));
  expect(await content.evaluate((element) => element.scrollTop)).toBeGreaterThan(0);

  await page.getByRole('button', { name: to }).click();
  const heading = page.getByRole('heading', { name: to, level: 1 });
  await heading.waitFor();
  expect(await content.evaluate((element) => element.scrollTop)).toBe(0);
  const [headingBox, contentBox] = [(await heading.boundingBox())!, (await content.boundingBox())!];
  expect(headingBox.y).toBeGreaterThanOrEqual(contentBox.y);
  await win.screenshot(`preferences-${from}-then-${to}`.toLowerCase());
  expect(win.errors).toEqual([]);
});

// The version file comes from the network: the About tab offers its download
// address only when it is a web address, and hands only that to the opener.
it.each([
  ['an https address', 'https://zorvik.app/download/zorvik-99.0.0', true],
  ['a mail address that attaches a file', 'mailto:a@example.test?attach=/etc/passwd', false],
  ['a file', 'file:///etc/passwd', false],
  ['plain http to another host', 'http://dl.example/zorvik', false],
])('offers the download of %s: %s', async (_name, downloadUrl, offered) => {
  await emulator.control('PUT', 'version', { status: 200, body: { version: '99.0.0', downloadUrl, releaseNotes: '' } });
  const win = await openEmulatorWindow(harness, emulator, {
    route: '#/preferences',
    viewport: WINDOW_SIZES.preferences,
    fakeApi: { get_app_version: answer('0.9.1') },
  });
  const { page } = win;
  await page.getByRole('button', { name: 'About' }).click();
  await page.getByRole('button', { name: 'Check for Updates' }).click();
  await page.getByText('New version available: v99.0.0').waitFor();
  const download = page.getByRole('button', { name: 'Download' });
  expect(await download.count()).toBe(offered ? 1 : 0);
  if (offered) {
    await download.click();
    const [call] = await win.waitForCall('open_external');
    expect(call.args).toEqual({ url: downloadUrl });
  }
  expect(await win.calls('open_external')).toHaveLength(offered ? 1 : 0);
  expect(win.errors).toEqual([]);
});
