// The road of a browser sign-in that the user gives up: the sign-in page
// never leads back to the program, the user closes the browser and returns to
// the main window, which shows its sign-in button again; a second sign-in
// then completes. The desktop program (--automation, development profile) on
// a private display, the browser played by a plain X window, the emulator on
// loopback. ZORVIK_BINARY names the program.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { MAIN_PAGE, checkProgram, startEmulator, startProgram, waitFor } from './lib/stand.mjs';
import { focusedWindow, mappedWindow, xdotool } from '../desktop/services_desktop_support.mjs';

const binary = process.env.ZORVIK_BINARY;

const SEED = {
  user: { email: 'ada@example.com', name: 'Ada Lovelace' },
  taskLists: [{ id: 'inbox', title: 'Inbox', tasks: [{ title: 'Water the ferns' }] }],
};
const MAIN = [1200, 800];

describe('an abandoned sign-in on the desktop program', { concurrency: false }, () => {
  let emulator;
  let stand;
  let pid;

  before(async () => {
    checkProgram(binary);
    if (!process.env.DISPLAY) throw new Error('the road cannot run: no X display');
    emulator = await startEmulator(SEED);
    stand = await startProgram(binary, { emulator });
    pid = await waitFor('the program', () => stand.programPid());
    await stand.waitForPage(MAIN_PAGE);
  });

  after(async () => {
    await stand?.close();
    await emulator?.close();
  });

  const signInButton = () =>
    stand.session.execute(
      `const button = [...document.querySelectorAll('button')].find((b) => b.innerText.trim() === 'Sign in with Google');
       return button ? (button.disabled ? 'disabled' : 'enabled') : 'none';`,
    );
  const hasKeyboard = (window) => {
    try {
      return focusedWindow() === window.id;
    } catch {
      return false; // the keyboard is on no window at all
    }
  };

  test('closing the browser brings back the sign-in button, and signing in again completes', async () => {
    await waitFor('the sign-in view', async () => (await signInButton()) === 'enabled');
    const main = mappedWindow(pid, ...MAIN);
    assert.ok(main, 'the main window is shown');
    // The service's sign-in page never leads on, as when the user leaves it.
    await emulator.control('POST', 'faults', { path: '/api/auth/google', delayMs: 600000 });
    await stand.clickButton('Sign in with Google');
    await waitFor('the opener to be asked for the sign-in page', () => stand.opened()[0] === `${emulator.origin}/api/auth/google`);
    await waitFor('the loading indicator', async () => (await stand.text()).includes('Loading...'));

    // The browser comes to the front, and the user closes it again.
    const browser = spawn('xmessage', ['-name', 'browser', 'The sign-in page'], { stdio: 'ignore' });
    // xmessage names no process on its window, so its resource name finds it.
    const found = await waitFor('the browser window', () => xdotool('search', '--onlyvisible', '--classname', 'browser').split('\n')[0]);
    const shown = { id: Number(found) };
    xdotool('windowfocus', String(shown.id));
    await waitFor('the browser window to take the keyboard', () => hasKeyboard(shown));
    browser.kill('SIGTERM');
    await once(browser, 'exit');
    assert.ok((await stand.text()).includes('Loading...'), 'the main window waits while the user is away');

    // Back in the main window, the sign-in button is there again.
    xdotool('windowfocus', String(main.id));
    await waitFor('the main window to take the keyboard', () => hasKeyboard(main));
    await waitFor('the sign-in button again', async () => (await signInButton()) === 'enabled', 60000);
    assert.ok(!(await stand.text()).includes('Loading...'));
    assert.equal((await stand.invoke('auth_get')).ok.accessToken, null, 'nobody is signed in');
    await stand.screenshot('sign-in-abandoned');

    // The second try goes through the browser to the end.
    await stand.clickButton('Sign in with Google');
    await waitFor('the lists in the main window', async () => {
      const text = await stand.text();
      return text.includes('Inbox') && text.includes('Water the ferns');
    });
    assert.equal((await stand.invoke('auth_get')).ok.user?.email, 'ada@example.com');
  });
});
