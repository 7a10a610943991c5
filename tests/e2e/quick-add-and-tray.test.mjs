// Roads through the quick-add window and the menu-bar icon, as a user meets
// them: the global shortcut and the keyboard through X11 input (xdotool), the
// icon in a system-tray host (trayer) on the private display, and each
// window's page through WebDriver, against the emulator on loopback.
// ZORVIK_BINARY names the program (a development-profile build).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { MAIN_PAGE, isoDay, checkProgram, signInByRecord, startEmulator, startProgram, waitFor } from './lib/stand.mjs';
import { clickIcon, firstFrame, focusedWindow, mappedWindow, otherThan, screenColour, trayIcons, windowsOf, xdotool } from '../desktop/services_desktop_support.mjs';

const binary = process.env.ZORVIK_BINARY;
const QUICK_ADD_PAGE = 'zorvik-app://localhost/#/quick-add';
const TRAY_PAGE = 'zorvik-app://localhost/#/tray';
// Sends a window the close request that a window manager's close button sends;
// the display has no window manager, and xdotool can only destroy windows.
const closeRequest = binary && join(dirname(binary), 'tests/desktop/x11_close_request');

function missingTools() {
  const missing = ['xdotool', 'xwininfo', 'trayer'].filter((tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0);
  return missing.length ? `${missing.join(', ')} not installed (scripts/debian-packages.txt)` : null;
}


const SEED = {
  user: { email: 'ada@example.com', name: 'Ada Lovelace' },
  taskLists: [
    {
      id: 'inbox',
      title: 'Inbox',
      tasks: [
        { id: 'ferns', title: 'Water the ferns', due: `${isoDay(0)}T00:00:00.000Z` },
        { id: 'tax', title: 'File the tax return', due: `${isoDay(3)}T00:00:00.000Z` },
      ],
    },
    { id: 'errands', title: 'Errands', tasks: [{ id: 'parcel', title: 'Post the parcel' }] },
  ],
};

// The window sizes of the window table tell the program's windows apart.
const MAIN = [1200, 800];
const QUICK_ADD = [500, 220];
const TRAY = [320, 400];

describe('quick add and the menu-bar icon against the emulator', { concurrency: false }, () => {
  let emulator;
  let stand;
  let trayHost;
  let pid;

  const shown = (size) => mappedWindow(pid, ...size);
  const taskOnEmulator = async (listId, title) =>
    (await emulator.state()).taskLists.find((l) => l.id === listId)?.tasks?.find((task) => task.title === title);
  const pageText = async (address) => (await stand.page(address)) && stand.text();
  const hasKeyboard = (window) => {
    try {
      return focusedWindow() === window.id;
    } catch {
      return false; // the keyboard is on no window at all
    }
  };

  const titleFocused = () => stand.session.execute('return document.activeElement === document.querySelector(\'input[type="text"]\');');
  const comeBack = async () => {
    xdotool('key', 'ctrl+alt+super+space');
    const window = await waitFor('the quick-add window', () => shown(QUICK_ADD));
    await waitFor('the quick-add window to take the keyboard', () => hasKeyboard(window));
    assert.ok(await stand.page(QUICK_ADD_PAGE));
    return window;
  };
  // A press of the pointer's button on the middle of what shows `text`, as a hand makes it.
  const pointerClick = async (window, text) => {
    const middle = await stand.session.execute(
      `const shown = [...document.querySelectorAll('button, span')].find((e) => e.innerText.trim() === arguments[0]);
       const box = shown.getBoundingClientRect();
       return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];`,
      text,
    );
    xdotool('mousemove', String(window.x + middle[0]), String(window.y + middle[1]), 'click', '1');
  };

  before(async () => {
    checkProgram(binary);
    const missing = missingTools() ?? (process.env.DISPLAY ? null : 'no X display');
    if (missing) throw new Error(`the roads cannot run: ${missing}`);
    // The tray host comes first, so that the program's icons embed as it starts.
    trayHost = spawn(
      'trayer',
      ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel', '--width', '200', '--heighttype', 'pixel', '--height', '32', '--SetDockType', 'true', '--transparent', 'false'],
      { stdio: 'ignore' },
    );
    await waitFor('the tray host', () => xdotool('search', '--class', 'trayer').trim(), 60000);
    emulator = await startEmulator(SEED);
    stand = await startProgram(binary, { emulator });
    pid = await waitFor('the program', () => stand.programPid());
    await stand.waitForPage(MAIN_PAGE);
    await waitFor('the main window page to run its script', () => stand.session.execute('return typeof window.__ZORVIK__ === "object";'));
    await signInByRecord(stand, emulator, SEED.user);
    await waitFor('the lists in the main window', async () => {
      const text = await stand.text();
      return text.includes('Inbox') && text.includes('Errands');
    });
  });

  after(async () => {
    await stand?.close();
    await emulator?.close();
    if (trayHost && trayHost.exitCode === null) {
      trayHost.kill('SIGTERM');
      await once(trayHost, 'exit').catch(() => {});
    }
  });

  test('quick-add road: the shortcut, a title, Tomorrow and Enter make the task in the chosen list', async () => {
    const title = 'Buy birthday candles';
    assert.equal(shown(QUICK_ADD), undefined, 'no quick-add window before the shortcut');

    xdotool('key', 'ctrl+alt+super+space');
    const window = await waitFor('the quick-add window', () => shown(QUICK_ADD), 60000);
    assert.equal(window.name, 'Quick Add Task');
    await waitFor('the quick-add window to take the keyboard', () => hasKeyboard(window));
    await stand.waitForPage(QUICK_ADD_PAGE);
    await waitFor('the quick-add view to be ready with the lists', () =>
      stand.session.execute(
        `const view = document.querySelector('[data-view="QuickAddView"][data-ready]');
         return Boolean(view) && [...view.querySelectorAll('option')].map((o) => o.textContent).join('|') === 'Inbox|Errands'
           && document.activeElement === view.querySelector('input[type="text"]');`,
      ),
    );

    // The title field has the focus when the window first appears; the user types.
    xdotool('type', '--delay', '30', title);
    await waitFor('the typed title', async () => (await stand.session.execute('return document.activeElement.value;')) === title);
    const [errands] = await stand.session.find('option[value="errands"]');
    await stand.session.click(errands);
    // A WebDriver click is a pointer click, so the chip takes the focus as well.
    const tomorrow = await stand.session.execute(`return [...document.querySelectorAll('button')].find((b) => b.innerText.trim() === 'Tomorrow');`);
    await stand.session.click(Object.values(tomorrow)[0]);
    assert.equal(await stand.session.execute('return document.querySelector("select").value;'), 'errands');
    assert.equal(await stand.session.execute('return document.activeElement.innerText + " " + document.activeElement.getAttribute("aria-pressed");'), 'Tomorrow true');

    // Enter with the focus on the chip adds.
    xdotool('key', 'Return');
    const task = await waitFor('the task on the emulator', () => taskOnEmulator('errands', title));
    assert.equal(task.due, `${isoDay(1)}T00:00:00.000Z`);
    assert.equal(task.status, 'needsAction');
    assert.equal(await taskOnEmulator('inbox', title), undefined);
    await waitFor('the quick-add window to hide', () => !shown(QUICK_ADD));
    assert.equal(await stand.session.execute('return document.querySelector("input[type=text]").value;'), '', 'the title is emptied');

    // The main window reads the list again when the user selects it.
    assert.ok(await stand.page(MAIN_PAGE));
    assert.ok(!(await stand.text()).includes(title), 'the main window has not reloaded the list yet');
    const selected = await stand.session.execute(
      `const row = [...document.querySelectorAll('[role="button"]')].find((r) => r.innerText.split('\\n')[0].trim() === 'Errands');
       if (!row) return false;
       row.click();
       return true;`,
    );
    assert.ok(selected, 'the sidebar lists Errands');
    await waitFor('the task in the main window', async () => (await stand.text()).includes(title));
    await stand.screenshot('quick-add-main');
  });

  test('quick add again: the list stays chosen, Shift+Enter does not add, Escape hides and keeps the text, the first key after it arrives', async () => {
    const title = 'Half a thought';
    xdotool('key', 'ctrl+alt+super+space');
    const window = await waitFor('the quick-add window', () => shown(QUICK_ADD));
    await waitFor('the quick-add window to take the keyboard', () => hasKeyboard(window));
    assert.ok(await stand.page(QUICK_ADD_PAGE));
    const form = () =>
      stand.session.execute(
        `return { title: document.querySelector('input[type="text"]').value, list: document.querySelector('select').value,
                  chips: [...document.querySelectorAll('button[aria-pressed="true"]')].map((b) => b.innerText) };`,
      );
    assert.deepEqual(await form(), { title: '', list: 'errands', chips: [] });

    const [field] = await stand.session.find('input[type="text"]');
    await stand.session.click(field);
    await stand.session.execute(
      `window.__shiftEnters = 0;
       addEventListener('keydown', (event) => { if (event.key === 'Enter' && event.shiftKey) window.__shiftEnters += 1; }, true);`,
    );
    xdotool('type', '--delay', '30', title);
    xdotool('key', 'shift+Return');
    // The view hears the key in the same dispatch as the listener above, and
    // an add would mark the view as adding at once; a close the key asked
    // for goes to the program before a command sent after it.
    await waitFor('the page to see Shift+Enter', () => stand.session.execute('return window.__shiftEnters === 1;'));
    assert.ok((await stand.invoke('preferences_get')).ok);
    assert.ok(shown(QUICK_ADD), 'Shift+Enter leaves the window open');
    assert.deepEqual(
      await stand.session.execute(
        'return { title: document.querySelector(\'input[type="text"]\').value, adding: [...document.querySelectorAll("button")].some((b) => b.innerText.trim() === "Adding...") };',
      ),
      { title, adding: false },
      'Shift+Enter starts no add',
    );
    xdotool('key', 'Escape');
    await waitFor('the quick-add window to hide', () => !shown(QUICK_ADD));
    assert.equal(await taskOnEmulator('errands', title), undefined, 'nothing was added');

    xdotool('key', 'ctrl+alt+super+space');
    await waitFor('the quick-add window to come back with the keyboard', () => shown(QUICK_ADD) && hasKeyboard(window));
    assert.deepEqual(await form(), { title, list: 'errands', chips: [] });
    await stand.screenshot('quick-add-kept');
    // The window hid itself on the page's own Escape; the first key typed once
    // it is back (the comma: no Shift before it) reaches the page like every
    // later one.
    xdotool('type', '--delay', '30', ', later');
    await waitFor('the first key typed after the window came back', async () => (await form()).title === `${title}, later`);
    await stand.clickButton('Cancel');
    await waitFor('the quick-add window to hide', () => !shown(QUICK_ADD));
    assert.equal(await taskOnEmulator('errands', `${title}, later`), undefined, 'Cancel adds nothing');
  });

  test('quick add with a modifier: Enter with Control, Alt or Super adds once and empties the form as plain Enter does', async () => {
    const form = () =>
      stand.session.execute(
        `return { title: document.querySelector('input[type="text"]').value,
                  chips: [...document.querySelectorAll('button[aria-pressed="true"]')].map((b) => b.innerText) };`,
      );
    for (const key of ['ctrl+Return', 'alt+Return', 'super+Return']) {
      const title = `Call the bakery (${key})`;
      xdotool('key', 'ctrl+alt+super+space');
      const window = await waitFor('the quick-add window', () => shown(QUICK_ADD));
      await waitFor('the quick-add window to take the keyboard', () => hasKeyboard(window));
      assert.ok(await stand.page(QUICK_ADD_PAGE));
      const [field] = await stand.session.find('input[type="text"]');
      await stand.session.click(field);
      // Whatever an earlier use left in the field goes first.
      xdotool('key', 'ctrl+a', 'BackSpace');
      xdotool('type', '--delay', '30', title);
      await stand.clickButton('Today');
      await waitFor('the typed title', async () => (await form()).title === title);
      xdotool('key', key);
      await waitFor(`the task added with ${key}`, () => taskOnEmulator('errands', title));
      await waitFor('the quick-add window to hide', () => !shown(QUICK_ADD));
      assert.deepEqual(await form(), { title: '', chips: [] }, `${key} empties the title and the date`);
    }
    const titles = (await emulator.state()).taskLists.find((l) => l.id === 'errands').tasks.map((task) => task.title);
    for (const key of ['ctrl+Return', 'alt+Return', 'super+Return']) {
      assert.equal(titles.filter((t) => t === `Call the bakery (${key})`).length, 1, `one task for ${key}`);
    }
  });

  test('quick add after a click on "Add Task": once the shortcut brings the window back, Escape hides it and Enter adds', async () => {
    const first = 'Oil the hinges';
    const window = await comeBack();
    const [field] = await stand.session.find('input[type="text"]');
    await stand.session.click(field);
    xdotool('key', 'ctrl+a', 'BackSpace');
    xdotool('type', '--delay', '30', first);
    await waitFor('the typed title', async () => (await stand.session.execute('return document.activeElement.value;')) === first);
    await pointerClick(window, 'Add Task');
    await waitFor('the task added by the click', () => taskOnEmulator('errands', first));
    await waitFor('the quick-add window to hide', () => !shown(QUICK_ADD));
    // The emptied title disabled the clicked button, which took the focus with it.
    assert.equal(await stand.session.execute('return document.querySelector("button:focus") === null;'), true);

    const back = await comeBack();
    await waitFor('the title to take the focus that no control had', titleFocused);
    await stand.screenshot('quick-add-back-after-click');
    // A click on the window's hint, which is no control, takes the focus from the title to none.
    await pointerClick(back, 'Press Esc to cancel, Ctrl+Enter to save');
    await waitFor('the focus to leave the title', () => stand.session.execute('return document.activeElement === document.body;'));
    xdotool('key', 'Escape');
    await waitFor('the quick-add window to hide on Escape', () => !shown(QUICK_ADD));

    const second = 'Grease the gate';
    await comeBack();
    xdotool('type', '--delay', '30', second);
    xdotool('key', 'Return');
    await waitFor('the task added by Enter', () => taskOnEmulator('errands', second));
    await waitFor('the quick-add window to hide', () => !shown(QUICK_ADD));
  });

  test('quick add after a click on a chip or on Cancel: the next show puts the focus in the title, so a typed title with spaces and Enter add it', async () => {
    for (const control of ['Tomorrow', 'Cancel']) {
      const window = await comeBack();
      const [field] = await stand.session.find('input[type="text"]');
      await stand.session.click(field);
      xdotool('key', 'ctrl+a', 'BackSpace');
      await pointerClick(window, control);
      await waitFor(`the focus on ${control}`, async () => (await stand.session.execute('return document.activeElement.innerText;'))?.trim() === control);
      // Cancel hides the window itself; with the focus on the chip, Escape does.
      if (control !== 'Cancel') xdotool('key', 'Escape');
      await waitFor('the quick-add window to hide', () => !shown(QUICK_ADD));

      await comeBack();
      await waitFor('the title to take the focus', titleFocused);
      const title = `Sweep the porch after ${control}`;
      xdotool('type', '--delay', '30', title);
      await waitFor('the typed title', async () => (await stand.session.execute('return document.querySelector(\'input[type="text"]\').value;')) === title);
      assert.ok(shown(QUICK_ADD), 'no space pressed a button');
      if (control === 'Cancel') await stand.screenshot('quick-add-back-after-cancel');
      xdotool('key', 'Return');
      const task = await waitFor('the task added by Enter', () => taskOnEmulator('errands', title));
      assert.equal(task.due, control === 'Tomorrow' ? `${isoDay(1)}T00:00:00.000Z` : undefined, 'the chip chosen before stays chosen');
      await waitFor('the quick-add window to hide', () => !shown(QUICK_ADD));
    }
  });

  test('menu-bar road: the icon toggles the tray window, a task completes there, and "Show Zorvik" brings back the closed main window', async () => {
    const icons = await waitFor('the two icons in the tray host', () => trayIcons(pid).length === 2 && trayIcons(pid), 60000).catch(() => null);
    assert.ok(icons, `the tray host did not embed the program's two icons (${trayIcons(pid).length} embedded)`);
    // The icon that the setup hook adds comes second; the configured one does nothing.
    const own = icons[1];
    assert.equal(shown(TRAY), undefined, 'the tray window starts hidden');

    // Its first show is painted at once, in the (light) theme's background.
    const first = await firstFrame(join(dirname(binary), 'tests/desktop/x11_first_frame'), TRAY, () => clickIcon(own, 1));
    assert.equal(otherThan(first, [255, 255, 255]), 0, 'the tray window shows its theme\'s background at once');
    const tray = await waitFor('the tray window', () => shown(TRAY));
    await waitFor('the tray window to take the keyboard', () => hasKeyboard(tray));
    await waitFor("today's task in the tray window", async () => (await pageText(TRAY_PAGE))?.includes('Water the ferns'));
    // Frameless and without a shadow of the window manager's, the window draws
    // its own edge, which stands apart from its background on every side.
    const inside = screenColour(tray.id, 10, 200).match(/\d+/g).map(Number);
    for (const [x, y] of [[0, 200], [319, 200], [160, 0], [160, 399]]) {
      const edge = screenColour(tray.id, x, y).match(/\d+/g).map(Number);
      assert.ok(Math.max(...edge.map((value, i) => Math.abs(value - inside[i]))) >= 40, `the tray window's edge at ${x},${y} (${edge}) stands apart from ${inside}`);
    }
    const tray_text = await stand.text();
    assert.ok(!tray_text.includes('File the tax return'), 'a task due later is not listed');
    assert.ok(!tray_text.includes('Post the parcel'), 'a task without a due date is not listed');

    const [row] = await stand.session.find('button[data-task-id="ferns"]');
    await stand.session.click(row);
    await waitFor('the completion on the emulator', async () => (await taskOnEmulator('inbox', 'Water the ferns'))?.status === 'completed');
    await waitFor('the task to leave the tray window', async () => !(await stand.text()).includes('Water the ferns'));
    await stand.screenshot('tray-window');

    // The completed row has gone with the focus; Escape still reaches the view.
    xdotool('key', 'Escape');
    await waitFor('the tray window to hide on Escape', () => !shown(TRAY));
    clickIcon(own, 1);
    await waitFor('the tray window', () => shown(TRAY));
    clickIcon(own, 1);
    await waitFor('the tray window to hide', () => !shown(TRAY));

    // The close button only hides the main window; the process lives on.
    const main = shown(MAIN);
    assert.ok(main, 'the main window is shown');
    assert.ok(existsSync(closeRequest), `${closeRequest} is not built (make build-e2e), so the main window cannot be asked to close`);
    spawnSync(closeRequest, [String(main.id)]);
    await waitFor('the main window to hide', () => !shown(MAIN));

    // Right click: the menu, whose first item is "Show Zorvik". The program
    // takes the press only after the close request: with the menu up, the
    // request has done all it does.
    clickIcon(own, 3);
    await waitFor('the menu', () => windowsOf(pid).some((w) => w.mapped && w.width > 60 && w.height > 30 && w.height < 120));
    assert.doesNotThrow(() => process.kill(pid, 0), 'the program still runs');
    assert.ok(windowsOf(pid).some((w) => w.id === main.id), 'the main window is hidden, not destroyed');
    assert.equal(shown(TRAY), undefined, 'a right click does not toggle the tray window');
    xdotool('key', 'Down', 'Return');
    const back = await waitFor('the main window', () => shown(MAIN));
    assert.equal(back.id, main.id, 'the same window comes back');
    await waitFor('the main window to take the keyboard', () => hasKeyboard(back));
    assert.equal(shown(TRAY), undefined, '"Show Zorvik" leaves the tray window alone');
    await waitFor('the main window page with its lists', async () => (await pageText(MAIN_PAGE))?.includes('Errands'));
    await stand.screenshot('show-zorvik-main');
  });
});
