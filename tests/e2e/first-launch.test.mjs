// A sign-in callback that starts the program: the browser finds no running
// instance, so the URL is the first launch's own argument, given while every
// page is still loading. Every window must still hear it and sign in.
// ZORVIK_BINARY names the program (development profile).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { MAIN_PAGE, reasonToSkip, startEmulator, startProgram, waitFor } from './lib/stand.mjs';

const binary = process.env.ZORVIK_BINARY;
const skip = await reasonToSkip(binary);
if (skip) console.log(`# first-launch road skipped: ${skip}`);

const SEED = {
  user: { email: 'grace@example.com', name: 'Grace Hopper' },
  taskLists: [{ id: 'inbox', title: 'Inbox', tasks: [{ title: 'Debug the relay' }] }],
};
const TRAY_PAGE = 'zorvik-app://localhost/#/tray';

let emulator;
let stand;

before(async () => {
  if (skip) return;
  emulator = await startEmulator(SEED);
});

after(async () => {
  await stand?.close();
  await emulator?.close();
});

test('a first launch with the sign-in callback signs every window in', { skip: skip ?? false }, async () => {
  const pair = await emulator.control('POST', 'tokens');
  const callback = `zorvik://oauth/callback?access_token=${pair.access_token}&refresh_token=${pair.refresh_token}&expires_in=${pair.expires_in}`;
  stand = await startProgram(binary, { args: [callback] });

  for (const page of [MAIN_PAGE, TRAY_PAGE]) {
    await stand.waitForPage(page);
    const auth = await waitFor(`the sign-in record in ${page}`, async () => {
      const answer = await stand.invoke('auth_get');
      return answer.ok?.user && answer.ok;
    }).catch(async (error) => {
      const requests = (await emulator.requests()).map((r) => `${r.method} ${r.path} ${r.status}`);
      throw new Error(`${error.message}; the emulator answered: ${requests.join(', ')}`);
    });
    assert.equal(auth.accessToken, pair.access_token);
    assert.equal(auth.user.email, SEED.user.email);
  }
  // Each window completed the callback itself: one user lookup per page.
  const pages = (await stand.session.handles()).length;
  await waitFor('a user lookup by every page', async () =>
    (await emulator.requests()).filter((r) => r.path.startsWith('/oauth2/v2/userinfo') && r.status === 200).length === pages);
  await waitFor('the lists in the main window', async () => {
    await stand.page(MAIN_PAGE);
    return (await stand.text()).includes('Inbox');
  });
  assert.ok(!stand.programErrors().includes(pair.access_token), 'the token stays off standard error');
});
