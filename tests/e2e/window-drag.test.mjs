// The main window's drag strip as a user meets it: real pointer presses by
// xdotool on the program's window under a private X server. That server runs
// no window manager, so GDK carries out the move itself once the program asks
// for it (with a window manager the same request goes to the manager); the
// window's place on the screen therefore shows whether the program started a
// move, and for which press. ZORVIK_BINARY names the development build.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { MAIN_PAGE, checkProgram, signInByRecord, startEmulator, startProgram, waitFor } from './lib/stand.mjs';
import { windowsOf } from '../desktop/services_desktop_support.mjs';

const binary = process.env.ZORVIK_BINARY;

const USER = { email: 'ada@example.com', name: 'Ada Lovelace' };
const SEED = { user: USER, taskLists: [{ id: 'inbox', title: 'Inbox', tasks: [{ title: 'Water the ferns' }] }] };

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' }).trim();

function windowPlace(wid) {
  const shell = Object.fromEntries(
    xdotool('getwindowgeometry', '--shell', wid)
      .split('\n')
      .map((line) => line.split('=')),
  );
  return { x: Number(shell.X), y: Number(shell.Y) };
}

// Points of the page (CSS pixels from the top left of the view, which fills
// the undecorated window): one on the strip that no control covers, the list
// menu's button that lies in the strip, and one on the task pane below it.
const POINTS_SCRIPT = `
const strip = [...document.querySelectorAll('.drag-region')].sort((a, b) => b.getBoundingClientRect().width - a.getBoundingClientRect().width)[0];
if (!strip) return null;
const box = strip.getBoundingClientRect();
const y = Math.round(box.top + box.height / 2);
let onStrip = null;
for (let x = Math.round(box.right) - 20; x > box.left && !onStrip; x -= 10) {
  const hit = document.elementFromPoint(x, y);
  if (hit && hit.closest('.drag-region') && !hit.closest('.no-drag')) onStrip = { x, y };
}
const menu = document.querySelector('button.no-drag[aria-label="⋮"]');
const menuBox = menu && menu.getBoundingClientRect();
const control = menu && { x: Math.round(menuBox.left + menuBox.width / 2), y: Math.round(menuBox.top + menuBox.height / 2) };
const inStrip = control && control.y < box.bottom && document.elementFromPoint(control.x, control.y)?.closest('.no-drag') === menu;
const below = { x: Math.round(box.left + box.width / 2), y: Math.round(box.bottom + 200) };
const belowHit = document.elementFromPoint(below.x, below.y);
return { onStrip, control: inStrip ? control : null, below: belowHit && !belowHit.closest('.drag-region') ? below : null };`;

describe('the main window drag strip', { concurrency: false }, () => {
  let emulator;
  let stand;
  let wid;
  let points;
  let pid;

  // The presses and Escape keys that the main page has seen so far.
  const pageSaw = () => stand.session.execute('return { ...window.__seen };');
  // A mapped window of the program that is not one of its own windows (nor
  // GDK's 10x10 helper off the screen): the page's context menu.
  const contextMenu = () => windowsOf(pid).find((w) => w.mapped && w.width > 40 && w.height > 20 && w.id !== Number(wid));

  before(async () => {
    checkProgram(binary);
    emulator = await startEmulator(SEED);
    stand = await startProgram(binary, { emulator });
    await stand.waitForPage(MAIN_PAGE);
    await signInByRecord(stand, emulator, USER);
    await waitFor('the main layout with its list', async () => (await stand.text()).includes('Water the ferns'), 90000);
    // A list is selected, so its header with the list menu shows under the strip.
    points = await waitFor('the strip and its control', async () => {
      const found = await stand.session.execute(POINTS_SCRIPT);
      return found?.onStrip && found.control && found.below && found;
    });
    wid = await waitFor('the main window', () => xdotool('search', '--onlyvisible', '--name', '^Zorvik$').split('\n')[0]);
    pid = await waitFor('the program', () => stand.programPid());
    await stand.session.execute(
      `window.__seen = { presses: 0, escapes: 0 };
       addEventListener('mousedown', () => { window.__seen.presses += 1; }, true);
       addEventListener('keydown', (event) => { if (event.key === 'Escape') window.__seen.escapes += 1; }, true);`,
    );
  });

  after(async () => {
    await stand?.close();
    await emulator?.close();
  });

  // Presses `button` at a page point, drags the pointer by (dx, dy) in steps,
  // lets go and presses Escape (which closes a context menu that a secondary
  // press opens); answers how far the window moved. Nothing waits on time:
  // each xdotool call has been carried out by the X server when it returns,
  // so the program gets the events in the order they were made, and each wait
  // below is on something the program does only after the events before it.
  // (xdotool's own --sync would add nothing, and waits long for a move to
  // where the pointer already is, as after a drag.)
  async function pressAndDrag(point, button, dx, dy) {
    const from = windowPlace(wid);
    const seen = await pageSaw();
    const [x, y] = [from.x + point.x, from.y + point.y];
    xdotool('mousemove', x, y);
    xdotool('mousedown', button);
    // The page sees the press only after WebKit's web process handed it on.
    await waitFor('the page to see the press', async () => (await pageSaw()).presses > seen.presses, 60000);
    // The page asks for the move on the same channel as a command, and the
    // program begins the move (or refuses it) as it takes that request: once
    // a command sent after the press is answered, the move has begun, and so
    // has any context menu of the press, before the pointer moves on.
    assert.ok((await stand.invoke('preferences_get')).ok, 'a command answers while the button is down');
    for (let step = 1; step <= 5; step += 1) xdotool('mousemove', x + Math.round((dx * step) / 5), y + Math.round((dy * step) / 5));
    xdotool('mouseup', button);
    // The program takes Escape only after the pointer's steps and the
    // release: the page sees it, or the context menu that had the keyboard
    // closes on it.
    const menu = contextMenu();
    xdotool('key', 'Escape');
    await waitFor('the program to take the Escape after the release', async () =>
      (menu ? !contextMenu() : (await pageSaw()).escapes > seen.escapes), 60000);
    const to = windowPlace(wid);
    return { dx: to.x - from.x, dy: to.y - from.y };
  }

  test('a primary press on the strip moves the window with the pointer', async () => {
    assert.deepEqual(await pressAndDrag(points.onStrip, 1, 150, 90), { dx: 150, dy: 90 });
    // Back again, so that the window stays on the screen for the other cases.
    assert.deepEqual(await pressAndDrag(points.onStrip, 1, -150, -90), { dx: -150, dy: -90 });
  });

  test('other buttons and presses outside the strip leave the window where it is', async () => {
    for (const [where, button] of [
      ['onStrip', 3],
      ['onStrip', 2],
      ['below', 1],
    ]) {
      assert.deepEqual(await pressAndDrag(points[where], button, 120, 70), { dx: 0, dy: 0 }, `${where}, button ${button}`);
    }
  });

  test('a control under the strip keeps its click, also after the window was dragged', async () => {
    await pressAndDrag(points.onStrip, 1, 40, 30);
    await pressAndDrag(points.onStrip, 1, -40, -30);
    const expanded = () => stand.session.execute('return document.querySelector(\'button[aria-label="⋮"]\').getAttribute("aria-expanded");');
    assert.equal(await expanded(), 'false');
    const from = windowPlace(wid);
    xdotool('mousemove', from.x + points.control.x, from.y + points.control.y, 'click', 1);
    await waitFor('the list menu to open', async () => (await expanded()) === 'true', 60000);
    assert.deepEqual(windowPlace(wid), from);
  });
});
