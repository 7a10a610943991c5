// `make try` as a newcomer meets it: scripts/try.mjs starts the emulator with
// its sample lists and the program; "Sign in with Google" leads through the
// emulator's sign-in page back into the program, signed in as the sample user,
// and Control+Q ends the program and, with it, the emulator. WebKitWebDriver
// starts the script in the program's place, so the script starts the program
// under the driver. ZORVIK_BINARY names the program (development profile).
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { MAIN_PAGE, ROOT, checkProgram, startProgram, waitFor } from './lib/stand.mjs';

const binary = process.env.ZORVIK_BINARY;
const TRY_SCRIPT = join(ROOT, 'scripts/try.mjs');
const SAMPLE_LISTS = ['Personal', 'Work', 'Groceries'];

let stand;
after(async () => {
  await stand?.close();
});

const listens = async (origin) => {
  try {
    await fetch(`${origin}/site`);
    return true;
  } catch {
    return false;
  }
};

test('make try: the sample user signs in through the emulator and sees the sample lists; Control+Q ends the trial', async () => {
  checkProgram(binary);
  stand = await startProgram(binary, { via: TRY_SCRIPT });
  const said = () => stand.programErrors();
  const origin = await waitFor('the trial to name its emulator', () => /emulator runs at (http:\/\/127\.0\.0\.1:\d+)/.exec(said())?.[1], 60000);
  assert.notEqual(origin, 'http://127.0.0.1:8787', 'the trial picks a free port rather than the profile one');

  await stand.waitForPage(MAIN_PAGE);
  await waitFor('the sign-in view', async () => (await stand.text()).includes('Sign in with Google'));
  await stand.clickButton('Sign in with Google');
  await waitFor('the sample lists in the main window', async () => {
    const text = await stand.text();
    return SAMPLE_LISTS.every((title) => text.includes(title)) && text.includes('Water the plants');
  }, 90000).catch((error) => {
    throw new Error(`${error.message}; the trial said: ${said().slice(-1500).replace(/((?:access|refresh)_token=)[^&\s]+/g, '$1…')}`);
  });
  const auth = await stand.invoke('auth_get');
  assert.equal(auth.ok?.user?.email, 'sam@example.com', 'signed in as the sample user');
  assert.doesNotMatch(said(), /access_token|refresh_token/, 'no token reaches the terminal');
  await stand.screenshot('try-signed-in');

  const main = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Zorvik$'], { encoding: 'utf8' }).trim().split('\n')[0];
  execFileSync('xdotool', ['windowfocus', '--sync', main]);
  execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+q']);
  await waitFor('the emulator to end with the program', async () => !(await listens(origin)), 60000);
  // The trial says so once it has stopped the emulator and removed its folder.
  await waitFor('the trial to end', () => said().includes('Zorvik has ended, and with it the emulator.'), 60000);
  assert.doesNotMatch(said(), /Could not remove/);
});
