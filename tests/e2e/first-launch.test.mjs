// A sign-in callback that starts the program: the browser finds no running
// instance, so the URL is the first launch's own argument, given while every
// page is still loading. No sign-in of this process can be under way, so the
// callback is refused, as any web page could have opened it: no window signs
// in, and the refusal is reported without the URL.
// A later launch with callbacks that no sign-in asked for, in any spelling,
// tells no page of them in any event.
// ZORVIK_BINARY names the program (development profile).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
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

test('a later launch with callbacks nobody asked for tells no page of them', async () => {
  await stand?.close();
  stand = await startProgram(binary, { emulator });
  const pages = [MAIN_PAGE, TRAY_PAGE];
  for (const page of pages) await stand.waitForPage(page);
  // Each page writes down whatever it hears of opened URLs and callbacks.
  for (const page of pages) {
    await stand.page(page);
    const listening = await stand.session.executeAsync(`const done = arguments[0];
      window.heardUrls = [];
      Promise.all(['deep-link://new-url', 'oauth-callback'].map((name) =>
        window.__ZORVIK__.listen(name, (event) => window.heardUrls.push(name + ' ' + JSON.stringify(event.payload)))))
        .then(() => done(true), (error) => done(String(error)));`);
    assert.equal(listening, true);
  }

  const token = 'refused-access-token';
  const other = 'zorvik://open/list?id=inbox';
  const second = spawn(binary, [
    `zorvik://oauth/callback?access_token=${token}`,
    `ZORVIK://OAUTH/callback?access_token=${token}`,
    `zorvik://oauth/x/../callback?access_token=${token}`,
    other,
  ], { env: { ...process.env, ...stand.launchEnv }, stdio: 'ignore' });
  const [code] = await once(second, 'exit');
  assert.equal(code, 0, 'the running program took the launch');

  const refusal = 'Refused a sign-in callback: no sign-in that this program started is pending';
  await waitFor('three refusals', () => stand.programErrors().split(refusal).length - 1 === 3);
  for (const page of pages) {
    await stand.page(page);
    const heard = await waitFor(`the other URL on ${page}`, async () => {
      const lines = await stand.session.execute('return window.heardUrls;');
      return lines.length > 0 && lines;
    });
    assert.deepEqual(heard, [`deep-link://new-url ${JSON.stringify([other])}`], `${page} hears only the other URL`);
    assert.deepEqual(await stand.invoke('plugin:deep-link|get_current'), { ok: [other] }, 'only the other URL is kept');
    assert.equal((await stand.invoke('auth_get')).ok.accessToken, null);
  }
  assert.ok(!stand.programErrors().includes(token), 'the token stays off standard error');
});
