// The engine's own pop-ups follow the pages' theme: a drop-down list of the
// preferences window and the date picker of the quick-add window, opened with
// the pointer as a user would, are dark while the pages are dark, also with
// the theme "system" on a dark desktop.
// Screenshots go to artifacts/screenshots/desktop/. Runs under
// services_with_display.sh.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  INVOKE, captureArea, drawnArea, mappedWindow, programPid, run, waitFor, webDriverSession, windowsOf, xdotool,
} from './services_desktop_support.mjs';

const PREFERENCES = [600, 500];

// A mapped window of the program that is none of its own windows: the list
// that the engine pops up.
const popUp = (pid) =>
  windowsOf(pid).find((w) => w.mapped && w.width > 40 && w.height > 20 && ![1200, 600, 320, 500].includes(w.width));

// The mean lightness (0 black, 1 white) of a screen area, saved as `name`.
function lightness(area, name) {
  return Number(run('convert', [captureArea(area, name), '-colorspace', 'Gray', '-format', '%[fx:mean]', 'info:']));
}

async function preferencesPage(session) {
  const invoke = (cmd, args = {}) => session.script(INVOKE, [cmd, args]);
  await waitFor('the main and tray pages', async () => (await session.handles()).length >= 2, 60000);
  assert.deepEqual(await invoke('open_preferences'), { ok: null });
  await waitFor('the preferences page', async () => {
    for (const handle of await session.handles()) {
      await session.switchTo(handle);
      // The General tab holds the drop-down lists.
      const ready = await session.script(
        `const general = location.href.endsWith("#/preferences") && document.querySelectorAll("[data-ready] nav button")[1];
         if (general) general.click();
         arguments[0](!!general);`);
      if (ready) return true;
    }
    return false;
  }, 60000);
  await waitFor('the drop-down lists', () => session.script('arguments[0](!!document.querySelector("[data-ready] select"))'));
  return invoke;
}

// Sets the theme through the record as the preferences view does, opens the
// first drop-down list with a click and answers how light the list is.
async function openListIn(session, pid, theme, shot) {
  const invoke = (cmd, args = {}) => session.script(INVOKE, [cmd, args]);
  const { ok: record } = await invoke('preferences_get');
  assert.deepEqual(await invoke('preferences_set', { preferences: { ...record, general: { ...record.general, theme } } }), { ok: null });
  const dark = await waitFor(`the page to take the theme ${theme}`, async () => {
    const klass = await session.script('arguments[0](document.documentElement.classList.contains("dark") ? "dark" : "light")');
    return theme === 'system' || klass === theme ? klass : null;
  });
  const window = await waitFor('the preferences window', () => mappedWindow(pid, ...PREFERENCES));
  const box = await session.script(
    'const r = document.querySelector("[data-ready] select").getBoundingClientRect(); arguments[0]([r.x + r.width / 2, r.y + r.height / 2]);');
  xdotool('mousemove', String(window.x + Math.round(box[0])), String(window.y + Math.round(box[1])), 'click', '1');
  const list = await waitFor('the drop-down list', () => popUp(pid));
  await drawnArea(list, 'the drop-down list');
  const shade = lightness(list, shot);
  // The window with its open list, to look at.
  const left = Math.min(window.x, list.x);
  const top = Math.min(window.y, list.y);
  const area = {
    x: left,
    y: top,
    width: Math.max(window.x + window.width, list.x + list.width) - left,
    height: Math.max(window.y + window.height, list.y + list.height) - top,
  };
  lightness(area, `${shot}-window`);
  xdotool('key', 'Escape');
  await waitFor('the list to close', () => !popUp(pid));
  return { page: dark, shade };
}

test('drop-down lists are dark while the pages are dark, and light while they are light', async () => {
  const session = await webDriverSession();
  try {
    const pid = await waitFor('the program', () => programPid(session.driver.child.pid), 60000);
    await preferencesPage(session);
    for (const [theme, look] of [['dark', 'dark'], ['light', 'light'], ['system', 'light'], ['dark', 'dark']]) {
      const { page, shade } = await openListIn(session, pid, theme, `drop-down-${theme}-on-light-desktop`);
      assert.equal(page, look, `the page with the theme ${theme}`);
      assert.equal(shade < 0.5 ? 'dark' : 'light', look, `the list with the theme ${theme} (lightness ${shade})`);
    }
  } finally {
    await session.end();
  }
});

test('with the theme "system" on a dark desktop the page and its drop-down lists are dark', async () => {
  const session = await webDriverSession({ GTK_THEME: 'Adwaita:dark' });
  try {
    const pid = await waitFor('the program', () => programPid(session.driver.child.pid), 60000);
    await preferencesPage(session);
    const { page, shade } = await openListIn(session, pid, 'system', 'drop-down-system-on-dark-desktop');
    assert.equal(page, 'dark');
    assert.ok(shade < 0.5, `the list is dark (lightness ${shade})`);
  } finally {
    await session.end();
  }
});

test('the date picker of the quick-add window is dark while the pages are dark', async () => {
  const session = await webDriverSession();
  const invoke = (cmd, args = {}) => session.script(INVOKE, [cmd, args]);
  try {
    const pid = await waitFor('the program', () => programPid(session.driver.child.pid), 60000);
    await waitFor('the main and tray pages', async () => (await session.handles()).length >= 2, 60000);
    const { ok: record } = await invoke('preferences_get');
    await invoke('preferences_set', { preferences: { ...record, general: { ...record.general, theme: 'dark' } } });
    xdotool('key', 'ctrl+alt+super+space');
    const window = await waitFor('the quick-add window', () => mappedWindow(pid, 500, 220), 60000);
    await waitFor('the dark quick-add page', async () => {
      for (const handle of await session.handles()) {
        await session.switchTo(handle);
        const ready = await session.script(
          `arguments[0](location.href.endsWith("#/quick-add") && document.documentElement.classList.contains("dark")
             && !!document.querySelector('button[aria-label="📅"]'))`);
        if (ready) return true;
      }
      return false;
    }, 60000);
    // Two frames of the page after it turned dark, then its pixels on the screen.
    await session.script('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');
    const closed = await drawnArea(window, 'the dark quick-add window');
    const before = lightness(window, 'date-picker-dark-closed');
    // The calendar opens from the button at the date field's end; it is drawn
    // inside the window, over the dark page.
    const box = await session.script(
      'const r = document.querySelector(\'button[aria-label="📅"]\').getBoundingClientRect(); arguments[0]([r.x + r.width / 2, r.y + r.height / 2]);');
    xdotool('mousemove', String(window.x + Math.round(box[0])), String(window.y + Math.round(box[1])), 'click', '1');
    // The calendar covers a good part of the window.
    await drawnArea(window, 'the open date picker', { unlike: closed, share: 0.1 });
    const after = lightness(window, 'date-picker-dark');
    assert.ok(after - before < 0.05, `the open picker lightens the dark window from ${before} to ${after}`);
    xdotool('key', 'Escape');
  } finally {
    await session.end();
  }
});
