// The first moments of each window, as the X server shows them: a window is
// painted in its theme's colour the moment it is mapped (never a white or
// unpainted area in the dark theme), the main window's pane says it is loading
// until its first sync answers rather than that there are no tasks, and the
// frameless quick-add window has an edge of its own in both themes.
// x11_first_frame (built with the program) reads a window's pixels the moment
// its map is reported. ZORVIK_BINARY names the program (development profile).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { MAIN_PAGE, checkProgram, signInByRecord, startEmulator, startProgram, waitFor } from './lib/stand.mjs';
import { firstFrame, mappedWindow, otherThan, screenColour, xdotool } from '../desktop/services_desktop_support.mjs';

const binary = process.env.ZORVIK_BINARY;
const tools = binary && join(dirname(binary), 'tests/desktop');
const PREFERENCES_PAGE = 'zorvik-app://localhost/#/preferences';
const QUICK_ADD_PAGE = 'zorvik-app://localhost/#/quick-add';
// The pages' primary background in each theme (web/src/styles/index.css).
const BACKGROUND = { light: [255, 255, 255], dark: [0x1c, 0x1c, 0x1e] };
const SEED = {
  user: { email: 'ada@example.com', name: 'Ada Lovelace' },
  taskLists: [{ id: 'inbox', title: 'Inbox', tasks: [{ id: 'ferns', title: 'Water the ferns' }] }],
};

const rgb = (text) => text.match(/\d+/g).map(Number);

describe('the first moments of every window', { concurrency: false }, () => {
  let emulator;
  let stand;
  let pid;
  let mainFrame;

  before(async () => {
    checkProgram(binary);
    for (const tool of ['x11_first_frame', 'x11_close_request']) {
      if (!existsSync(join(tools, tool))) throw new Error(`${join(tools, tool)} is not built (make build-e2e)`);
    }
    if (spawnSync('sh', ['-c', 'command -v xdotool && command -v import']).status !== 0) throw new Error('xdotool or ImageMagick missing');
    emulator = await startEmulator(SEED);
    // The main window's first show is the program's start; its theme is the
    // default one, which follows the desktop's light appearance here.
    mainFrame = await firstFrame(join(tools, 'x11_first_frame'), [1200, 800], async () => {
      stand = await startProgram(binary, { emulator });
    });
    pid = await waitFor('the program', () => stand.programPid());
    await stand.waitForPage(MAIN_PAGE);
    await waitFor('the main window page to run its script', () => stand.session.execute('return typeof window.__ZORVIK__ === "object";'));
  });

  after(async () => {
    await stand?.close();
    await emulator?.close();
  });

  test('the main window is painted in the theme\'s colour the moment it maps', () => {
    assert.equal(otherThan(mainFrame, BACKGROUND.light), 0);
  });

  test('after sign-in the pane says it is loading until the first sync answers, never "No tasks yet"', async () => {
    // The lists answer late, as on a slow network, for every window that syncs.
    await emulator.control('POST', 'faults', { method: 'GET', path: '/tasks/v1/users/@me/lists', delayMs: 20000, times: 4 });
    await signInByRecord(stand, emulator, SEED.user);
    const pane = () =>
      stand.session.execute(
        `const status = document.querySelector('main [role="status"], [role="status"]');
         return { signedIn: document.body.innerText.includes('Today'), status: status ? status.innerText.trim() : null, text: document.body.innerText };`,
      );
    await waitFor('the signed-in window with its pane loading', async () => {
      const { signedIn, status } = await pane();
      return signedIn && status === 'Loading...';
    });
    assert.doesNotMatch((await pane()).text, /No tasks yet/);
    await stand.screenshot('first-sync-loading');
    await waitFor('the lists', async () => (await stand.text()).includes('Water the ferns'));
  });

  for (const theme of ['light', 'dark']) {
    test(`${theme} theme: the preferences and quick-add windows are painted in the theme's colour the moment they map; quick add has an edge`, async () => {
      const preferences = (await stand.invoke('preferences_get')).ok;
      assert.ok((await stand.invoke('preferences_set', { preferences: { ...preferences, general: { ...preferences.general, theme } } })).ok === null);

      const prefsFrame = await firstFrame(join(tools, 'x11_first_frame'), [600, 500], () => stand.invoke('open_preferences'));
      assert.equal(otherThan(prefsFrame, BACKGROUND[theme]), 0, 'the preferences window shows its theme\'s background at once');
      await stand.waitForPage(PREFERENCES_PAGE);
      await waitFor('the preferences page', async () => (await stand.text()).includes('Account'));
      await stand.screenshot(`first-show-preferences-${theme}`);
      assert.ok((await stand.invoke('close_preferences')).ok === null);
      await waitFor('the preferences window to close', async () => !(await stand.page(PREFERENCES_PAGE)));

      // A fresh quick-add window: the shortcut makes it when none exists.
      const old = mappedWindow(pid, 500, 220) ?? (await stand.page(QUICK_ADD_PAGE) ? 'hidden' : null);
      assert.equal(old, null, 'no quick-add window yet');
      const quickFrame = await firstFrame(join(tools, 'x11_first_frame'), [500, 220], () => xdotool('key', 'ctrl+alt+super+space'));
      assert.equal(otherThan(quickFrame, BACKGROUND[theme]), 0, 'the quick-add window shows its theme\'s background at once');
      const window = await waitFor('the quick-add window', () => mappedWindow(pid, 500, 220));
      await stand.waitForPage(QUICK_ADD_PAGE);
      await waitFor('the quick-add view', () => stand.session.execute('return Boolean(document.querySelector("[data-ready]"));'));
      // The edge stands apart from the window's background on every side.
      const inside = rgb(await waitFor('the drawn background', () => {
        const colour = screenColour(window.id, 250, 200);
        return rgb(colour).join() === BACKGROUND[theme].join() && colour;
      }));
      for (const [x, y] of [[0, 110], [499, 110], [250, 0], [250, 219]]) {
        const edge = rgb(screenColour(window.id, x, y));
        const contrast = Math.max(...edge.map((value, i) => Math.abs(value - inside[i])));
        assert.ok(contrast >= 40, `the edge at ${x},${y} (${edge}) stands apart from the background (${inside})`);
      }
      await stand.screenshot(`first-show-quick-add-${theme}`);
      // The window ends, so that the next theme's shortcut makes a new one.
      spawnSync(join(tools, 'x11_close_request'), [String(window.id)]);
      await waitFor('the quick-add window to close', async () => !(await stand.page(QUICK_ADD_PAGE)));
    });
  }
});
