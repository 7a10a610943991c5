// A sign-in callback that starts the program: the browser finds no running
// instance, so the URL is the first launch's own argument, given while every
// page is still loading. No sign-in of this process can be under way, so the
// callback is refused, as any web page could have opened it: no window signs
// in, and the refusal is reported without the URL.
// ZORVIK_BINARY names the program (development profile).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { MAIN_PAGE, checkProgram, startEmulator, startProgram, waitFor } from './lib/stand.mjs';

const binary = process.env.ZORVIK_BINARY;

const SEED = {
  user: { email: 'grace@example.com', name: 'Grace Hopper' },
  taskLists: [{ id: 'inbox', title: 'Inbox', tasks: [{ title: 'Debug the relay' }] }],
};
const TRAY_PAGE = 'zorvik-app://localhost/#/tray';

let emulator;
let stand;

before(async () => {
  checkProgram(binary);
  emulator = await startEmulator(SEED);
});

after(async () => {
  await stand?.close();
  await emulator?.close();
});

test('a first launch with a sign-in callback signs no window in', async () => {
  const pair = await emulator.control('POST', 'tokens');
  const callback = `zorvik://oauth/callback?access_token=${pair.access_token}&refresh_token=${pair.refresh_token}&expires_in=${pair.expires_in}`;
  stand = await startProgram(binary, { args: [callback], emulator });

  // The URL waits until every page listens for callbacks; then it is refused.
  for (const page of [MAIN_PAGE, TRAY_PAGE]) await stand.waitForPage(page);
  await waitFor('the refusal on standard error', () =>
    stand.programErrors().includes('Refused a sign-in callback: no sign-in that this program started is pending'));
  for (const page of [MAIN_PAGE, TRAY_PAGE]) {
    await stand.page(page);
    const auth = await stand.invoke('auth_get');
    assert.equal(auth.ok.accessToken, null, `${page} stays signed out`);
  }
  await stand.page(MAIN_PAGE);
  await waitFor('the sign-in view', async () => (await stand.text()).includes('Sign in with Google'));
  const lookups = (await emulator.requests()).filter((r) => r.path.startsWith('/oauth2/v2/userinfo'));
  assert.deepEqual(lookups, [], 'no page looked the user up');
  assert.ok(!stand.programErrors().includes(pair.access_token), 'the token stays off standard error');
});
