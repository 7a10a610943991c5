// The main window by keyboard alone, as a user without a mouse meets it: X11
// key presses (xdotool) into the program's window under WebKitWebDriver. A list
// opens with Enter, a task row reached with Tab opens its detail panel, the due
// date is set in the calendar with the arrows and Enter, and a list is deleted
// through its menu and dialog. The page is only read, never clicked.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { MAIN_PAGE, isoDay, checkProgram, signInByRecord, startEmulator, startProgram, waitFor } from './lib/stand.mjs';
import { focusedWindow, mappedWindow, xdotool } from '../desktop/services_desktop_support.mjs';

const binary = process.env.ZORVIK_BINARY;
const MAIN = [1200, 800];

const SEED = {
  user: { email: 'ada@example.com', name: 'Ada Lovelace' },
  taskLists: [
    {
      id: 'inbox',
      title: 'Inbox',
      tasks: [
        { id: 'ferns', title: 'Water the ferns', due: `${isoDay(0)}T00:00:00.000Z` },
        { id: 'tax', title: 'File the tax return' },
      ],
    },
    { id: 'errands', title: 'Errands', tasks: [{ id: 'parcel', title: 'Post the parcel' }] },
  ],
};

// Whether the page's focused element matches what `probe` (a script body
// that is given the element as `focused`) answers.
const focusedIs = (stand, probe) =>
  stand.session.execute(`const focused = document.activeElement; return Boolean(focused && (${probe}));`);

describe('the main window by keyboard alone', { concurrency: false }, () => {
  let emulator;
  let stand;

  // Presses Tab (or Shift+Tab) until the focused element matches `probe`.
  async function tabTo(what, probe, { back = false, limit = 60 } = {}) {
    for (let i = 0; i < limit; i += 1) {
      if (await focusedIs(stand, probe)) return;
      xdotool('key', back ? 'shift+Tab' : 'Tab');
    }
    assert.ok(await focusedIs(stand, probe), `${what} is reached with Tab`);
  }
  const taskOnEmulator = async (listId, taskId) =>
    (await emulator.state()).taskLists.find((l) => l.id === listId)?.tasks?.find((task) => task.id === taskId);

  before(async () => {
    checkProgram(binary);
    const missing = ['xdotool', 'xwininfo'].filter((tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0);
    if (missing.length || !process.env.DISPLAY) throw new Error(`the road cannot run: ${missing.join(', ') || 'no X display'}`);
    emulator = await startEmulator(SEED);
    stand = await startProgram(binary, { emulator });
    const pid = await waitFor('the program', () => stand.programPid());
    await stand.waitForPage(MAIN_PAGE);
    await waitFor('the main window page to run its script', () => stand.session.execute('return typeof window.__ZORVIK__ === "object";'));
    await signInByRecord(stand, emulator, SEED.user);
    await waitFor('the lists in the main window', async () => {
      const text = await stand.text();
      return text.includes('Inbox') && text.includes('Errands');
    });
    // Without a window manager the keyboard goes where the program last put
    // it; the main window is given it as a window manager would on a click of
    // its title.
    const main = await waitFor('the main window on screen', () => mappedWindow(pid, ...MAIN));
    xdotool('windowfocus', '--sync', String(main.id));
    await waitFor('the keyboard on the main window', () => focusedWindow() === main.id);
  });

  after(async () => {
    await stand?.close();
    await emulator?.close();
  });

  test('opens a list and a task, sets its due date and deletes a list, all with keys', async () => {
    // A list row, opened with Enter.
    await tabTo('the Inbox row', `focused.matches('[role="button"][data-list-id="inbox"]')`);
    xdotool('key', 'Return');
    await waitFor('the Inbox opened', () =>
      stand.session.execute(`return document.querySelector('[data-list-id="inbox"]')?.getAttribute('aria-current') === 'true'
        && document.querySelector('h1')?.textContent === 'Inbox';`),
    );

    // A task row, opened with Enter: the detail panel shows it with the focus in its title.
    await tabTo('the row of "File the tax return"', `focused.matches('[data-task-id="tax"]')`);
    xdotool('key', 'Return');
    await waitFor('the detail panel of the task, focused', () =>
      focusedIs(stand, `focused.matches('input[name="title"]') && focused.value === 'File the tax return'`),
    );

    // The due date: ArrowDown opens the calendar on today, Right moves to tomorrow, Enter picks it.
    await tabTo('the due-date field', `focused.id === 'due-date-input'`);
    xdotool('key', 'Down');
    await waitFor('the calendar with the focus on a day', () => focusedIs(stand, `focused.closest('[data-date-calendar]')`));
    await stand.screenshot('keyboard-road-calendar');
    xdotool('key', 'Right', 'Return');
    const dated = await waitFor('the due date on the emulator', async () => (await taskOnEmulator('inbox', 'tax'))?.due);
    assert.equal(dated, `${isoDay(1)}T00:00:00.000Z`);
    assert.ok(await focusedIs(stand, `focused.id === 'due-date-input'`), 'the picked day closes the calendar and gives the field the focus back');
    assert.equal(await stand.session.execute('return document.querySelector("[data-date-calendar]") === null;'), true);

    // A list deleted through its menu and dialog: the dialog takes the focus and keeps it.
    await tabTo('the list menu button', `focused.getAttribute('aria-label') === '⋮'`, { back: true });
    xdotool('key', 'Return');
    await tabTo('the menu\'s Delete', `focused.getAttribute('role') === 'menuitem' && focused.textContent.includes('Delete')`);
    xdotool('key', 'Return');
    await waitFor('the dialog with the focus on Cancel', () =>
      focusedIs(stand, `focused.closest('[role="alertdialog"]') && focused.textContent === 'Cancel'`),
    );
    xdotool('key', 'Tab', 'Tab', 'Tab');
    assert.ok(await focusedIs(stand, `focused.closest('[role="alertdialog"]')`), 'Tab stays inside the dialog');
    await stand.screenshot('keyboard-road-delete-dialog');
    await tabTo('the dialog\'s Delete', `focused.closest('[role="alertdialog"]') && focused.textContent === 'Delete'`);
    xdotool('key', 'Return');
    await waitFor('the Inbox gone from the emulator', async () => !(await emulator.state()).taskLists.some((l) => l.id === 'inbox'));
    await waitFor('the Inbox gone from the sidebar', () => stand.session.execute('return document.querySelector(\'[data-list-id="inbox"]\') === null;'));
    await stand.screenshot('keyboard-road-end');
  });
});
