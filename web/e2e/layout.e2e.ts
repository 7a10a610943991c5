// The windows at the sizes a user can give them, in each language, with titles,
// notes and list names of one long word (a link, a path): nothing scrolls
// sideways, every long word stays inside its row, and every control's text
// keeps to one line.
import { describe, expect, it } from 'vitest';

import { DEFAULT_PREFERENCES } from './harness';
import { cutCounts, rowsOnSeveralLines, sidewaysOverflow, textsOutsideColumn, wrappedTexts } from './layout-measure';
import { browserAndEmulator, due, listRow, openMainWindow, taskRow, windowPerTest } from './main-window-support';
import { openEmulatorWindow, signedInRecord, WINDOW_SIZES } from './signed-in-window';

import type { Page } from 'playwright-core';
import type { OpenedPage } from './harness';

const stand = browserAndEmulator();

// Words with no place to break them: a link, a path, a file name and a list name.
const LONG_TITLE = `https://example.com/${'a'.repeat(160)}`;
const LONG_NOTES = `/home/ada/${'b'.repeat(160)}`;
const LONG_SUBTASK = `${'c'.repeat(160)}.txt`;
const LONG_LIST = `Archive_${'d'.repeat(100)}`;
const LONG_WORDS = [LONG_TITLE, LONG_NOTES, LONG_SUBTASK, LONG_LIST];
// Task titles wrap inside their rows by design; everything else is one line.
const WRAPPING_TITLES = [LONG_TITLE, LONG_SUBTASK, 'Buy milk', 'Tidy up'];

const SEED = {
  taskLists: [
    {
      id: 'work',
      title: 'Work',
      tasks: [
        { id: 'L', title: LONG_TITLE, notes: LONG_NOTES, due: due(0) },
        { id: 'L1', title: LONG_SUBTASK, parent: 'L' },
        { id: 'M', title: 'Buy milk', due: due(4) },
        { id: 'Z', title: 'Filed', status: 'completed' as const },
      ],
    },
    // Fourteen open tasks: a count of two digits beside the long name.
    {
      id: 'long',
      title: LONG_LIST,
      tasks: [{ id: 'T', title: 'Tidy up', due: due(0) }, ...Array.from({ length: 13 }, (_, i) => ({ id: `T${i}`, title: `Later ${i}` }))],
    },
  ],
};

const SIZES = [
  { width: 1200, height: 800 },
  { width: 1000, height: 700 },
  { width: 900, height: 600 },
];
// Each language with the name of its filter "today".
const LANGUAGES = { en: 'Today', 'zh-TW': '今天', 'zh-CN': '今天' };
const CASES = SIZES.flatMap((size) =>
  Object.entries(LANGUAGES).flatMap(([language, today]) =>
    [true, false].map((panel) => ({ ...size, language, today, panel })),
  ),
);

/** What is wrong with the window as it is drawn now; all empty when the layout holds. */
async function layoutFaults(win: OpenedPage, wrapping = WRAPPING_TITLES) {
  const outside = await Promise.all(LONG_WORDS.map((word) => textsOutsideColumn(win.page, word)));
  return {
    sideways: await sidewaysOverflow(win.page),
    outside: outside.flat(),
    wrapped: await wrappedTexts(win.page, wrapping),
    // The sort bar's groups stay side by side, and every count is whole beside a long list name.
    severalLines: await rowsOnSeveralLines(win.page, '.sort-bar'),
    cutCounts: await cutCounts(win.page),
  };
}
const NO_FAULTS = { sideways: [], outside: [], wrapped: [], severalLines: [], cutCounts: [] };

const held = windowPerTest(() => stand.emulator, SEED);

describe('main window layout', () => {
  it.each(CASES)(
    'holds at $width × $height in $language with the detail panel open: $panel',
    async ({ width, height, language, today, panel }) => {
      const opened = (held.win = await openMainWindow(stand.harness, stand.emulator, { viewport: { width, height }, language }));
      const { page } = opened;
      const name = `layout-${width}x${height}-${language}-${panel ? 'panel' : 'no-panel'}`;
      // The filter "today" first: rows from both lists, each with its list's name.
      await page.getByRole('button', { name: new RegExp(`^${today}\\s*\\d+$`) }).click();
      await taskRow(page, 'Tidy up').waitFor();
      await opened.screenshot(`${name}-filter`);
      const filter = await layoutFaults(opened);

      await listRow(page, 'Work').click();
      await taskRow(page, LONG_SUBTASK).waitFor();
      await page.getByRole('switch').click();
      await taskRow(page, 'Filed').waitFor();
      if (panel) {
        await taskRow(page, LONG_TITLE).first().click();
        await page.locator('[data-subtask-id]').waitFor();
      }
      await opened.screenshot(name);
      expect({ filter, list: await layoutFaults(opened) }).toEqual({ filter: NO_FAULTS, list: NO_FAULTS });
    },
  );

  it('keeps a long list name inside the delete dialog', async () => {
    const opened = (held.win = await openMainWindow(stand.harness, stand.emulator, { viewport: { width: 900, height: 600 } }));
    const { page } = opened;
    await listRow(page, LONG_LIST).click();
    await taskRow(page, 'Later 12').waitFor();
    await opened.screenshot('layout-long-list-selected');
    expect(await cutCounts(page)).toEqual([]);
    await page.getByRole('button', { name: '⋮', exact: true }).click();
    await page.getByRole('menuitem', { name: /Delete/ }).click();
    await page.getByRole('alertdialog').waitFor();
    await opened.screenshot('layout-delete-dialog');
    expect(await textsOutsideColumn(page, LONG_LIST)).toEqual([]);
    expect(await sidewaysOverflow(page)).toEqual([]);
  });
});

// The fixed-size windows show the same long words: the menu-bar window a title
// due today, quick add the chosen list's name.
const SMALL_WINDOWS = [
  { route: '#/tray', size: WINDOW_SIZES.tray, ready: (page: Page) => page.getByRole('button', { name: 'Tidy up' }) },
  {
    route: '#/quick-add',
    size: WINDOW_SIZES.quickAdd,
    ready: async (page: Page) => {
      await page.locator('option[value="long"]').waitFor({ state: 'attached' });
      await page.getByRole('combobox').selectOption('long');
      return page.locator('[data-ready]');
    },
  },
];
// The preferences window on its General tab, which has the most controls.
const PREFERENCES = {
  route: '#/preferences',
  size: WINDOW_SIZES.preferences,
  ready: async (page: Page) => {
    await page.getByRole('button', { name: /^(⚙️\s*)?(General|一般|通用)$/ }).click();
    return page.locator('select').first();
  },
};
SMALL_WINDOWS.push(PREFERENCES);
const SMALL_CASES = SMALL_WINDOWS.flatMap((window) => Object.keys(LANGUAGES).map((language) => ({ ...window, language })));

describe('menu-bar, quick-add and preferences layout', () => {
  it.each(SMALL_CASES)('holds in $route in $language', async ({ route, size, ready, language }) => {
    const opened = (held.win = await openEmulatorWindow(stand.harness, stand.emulator, {
      route,
      viewport: size,
      auth: await signedInRecord(stand.emulator),
      preferences: { ...DEFAULT_PREFERENCES, general: { ...DEFAULT_PREFERENCES.general, language } },
    }));
    const { page } = opened;
    await (await ready(page)).waitFor();
    await page.waitForFunction((lang) => document.documentElement.lang === lang, language);
    await opened.screenshot(`layout${route.replace('#/', '-')}-${language}`);
    // A preference row's description is a sentence beside its control, which may wrap.
    const descriptions = await page.locator('.text-\\[12px\\].text-text-secondary').allTextContents();
    expect(await layoutFaults(opened, descriptions)).toEqual(NO_FAULTS);
  });
});
