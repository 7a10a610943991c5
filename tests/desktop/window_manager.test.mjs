// The desktop program under a real window manager (openbox, without a
// compositor) and a tray host: what a user does there that a bare X server
// cannot show, such as minimising a window. Runs under
// services_with_display.sh --tray --window-manager.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  BINARY, INVOKE, clickIcon, focusedWindow, mappedWindow, programPid, run, start, trayIcons, trayMenu, waitFor, webDriverSession,
  xdotool,
} from './services_desktop_support.mjs';

const hasKeyboard = (window) => {
  try {
    return focusedWindow() === window.id;
  } catch {
    return false; // the keyboard is on no window at all
  }
};

// ICCCM's WM_STATE: what the window manager made of the window.
const wmState = (id) => {
  try {
    return run('xprop', ['-id', String(id), 'WM_STATE']);
  } catch {
    return '';
  }
};

test('a minimised main window comes back, with the keyboard, by every road that shows it', async () => {
  const session = await webDriverSession();
  const invoke = (cmd, args = {}) => session.script(INVOKE, [cmd, args]);
  try {
    const pid = await waitFor('the program', () => programPid(session.driver.child.pid), 60000);
    const main = await waitFor('the main window', () => mappedWindow(pid, 1200, 800), 60000);
    const [, own] = await waitFor('two embedded tray icons', () => {
      const icons = trayIcons(pid);
      return icons.length === 2 && icons;
    }, 30000);
    await waitFor('the main page', async () => {
      for (const handle of await session.handles()) {
        await session.switchTo(handle);
        if (await session.script('arguments[0](location.href.endsWith("index.html"))')) return true;
      }
      return false;
    }, 60000);

    const roads = [
      ['"Show Zorvik"', async () => {
        clickIcon(own, 3);
        await waitFor('the menu', () => trayMenu(pid));
        xdotool('key', 'Down', 'Return');
      }],
      ['the second shortcut', () => xdotool('key', 'ctrl+alt+super+t')],
      ['a second launch', async () => {
        const second = start(BINARY, [], session.env);
        assert.deepEqual(await second.exited, { code: 0, signal: null });
      }],
      ['open_main_window', async () => assert.deepEqual(await invoke('open_main_window'), { ok: null })],
    ];
    for (const [road, act] of roads) {
      xdotool('windowminimize', '--sync', String(main.id));
      await waitFor(`the window manager to minimise the main window (before ${road})`, () =>
        /Iconic/.test(wmState(main.id)) && !mappedWindow(pid, 1200, 800));
      await act();
      await waitFor(`${road} to bring the main window back`, () => mappedWindow(pid, 1200, 800), 60000);
      assert.match(wmState(main.id), /Normal/, road);
      await waitFor(`the main window to have the keyboard after ${road}`, () => hasKeyboard(main), 60000);
    }
    // A main window on the screen is still one for the shortcut to hide.
    xdotool('key', 'ctrl+alt+super+t');
    await waitFor('the shortcut to hide the shown main window', () => !mappedWindow(pid, 1200, 800));
    // The tray host embedded the icons, so nothing stands in for them.
    assert.doesNotMatch(session.driver.stderr, /No system tray/);
  } finally {
    await session.end();
  }
});
