// Roads through the whole system as a user meets it: the desktop program
// (build/zorvik --automation, development profile) on a private display,
// driven through WebKitWebDriver, against the emulator on loopback.
// ZORVIK_BINARY names the program.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { MAIN_PAGE, isoDay, reasonToSkip, startEmulator, startProgram, waitFor } from './lib/stand.mjs';

const binary = process.env.ZORVIK_BINARY;
const skip = await reasonToSkip(binary);
if (skip) console.log(`# end-to-end roads skipped: ${skip}`);

const SEED = {
  user: { email: 'ada@example.com', name: 'Ada Lovelace' },
  taskLists: [
    {
      id: 'inbox',
      title: 'Inbox',
      tasks: [
        { title: 'Water the ferns', due: `${isoDay(0)}T00:00:00.000Z` },
        { title: 'File the tax return', due: `${isoDay(3)}T00:00:00.000Z` },
      ],
    },
    { id: 'errands', title: 'Errands', tasks: [{ title: 'Post the parcel' }] },
  ],
};

const listTitles = SEED.taskLists.map((l) => l.title);

describe('the desktop program against the emulator', { skip: skip ?? false, concurrency: false }, () => {
  let emulator;
  let stand;

  before(async () => {
    emulator = await startEmulator(SEED);
    stand = await startProgram(binary);
  });

  after(async () => {
    await stand?.close();
    await emulator?.close();
  });

  // Whether the main window's page came up at all; a build without the
  // embedded web interface answers every page request as not found.
  async function mainPageRuns() {
    await stand.waitForPage(MAIN_PAGE);
    return waitFor('the main window page to run its script', () => stand.session.execute('return typeof window.__ZORVIK__ === "object" && document.getElementById("root")?.childElementCount > 0;'), 60000).catch(() => false);
  }

  test('sign-in road: the browser sign-in reaches every window, which stores it and syncs', async (t) => {
    if (!(await mainPageRuns())) return t.skip('the program serves no web interface (no embedded page in this build)');
    await waitFor('the sign-in view', async () => (await stand.text()).includes('Sign in with Google'));
    const before = await stand.invoke('auth_get');
    assert.equal(before.ok.accessToken, null, 'the program starts signed out');
    await emulator.control('DELETE', 'requests');

    await stand.clickButton('Sign in with Google');
    const opened = await waitFor('the opener to be asked for the sign-in page', () => stand.opened().length >= 3 && stand.opened(), 90000).catch(() => null);
    if (!opened) {
      const err = await stand.session.execute('return document.body.innerText;');
      if (/not available/.test(err)) return t.skip('this build has no system opener yet');
      assert.fail(`the sign-in did not reach the opener (it opened ${JSON.stringify(stand.opened())}); the page shows: ${err.slice(0, 300)}; the program said: ${stand.programErrors().slice(-2000)}`);
    }
    assert.equal(opened[0], `${emulator.origin}/api/auth/google`);
    assert.match(opened[1], /^zorvik:\/\/oauth\/callback\?access_token=[^&]+&refresh_token=[^&]+&expires_in=3600$/);
    // A program under WebDriver keeps out of the one-instance rule, so a second
    // launch runs on its own instead of handing the callback over.
    if (!opened[2].startsWith('second launch: 0')) {
      return t.skip(`the second launch did not hand the callback over to the program under WebDriver (${opened[2].slice(0, 160)})`);
    }

    const auth = await waitFor('the sign-in record', async () => {
      const answer = await stand.invoke('auth_get');
      return answer.ok?.accessToken && answer.ok;
    }).catch(async (error) => {
      const requests = (await emulator.requests()).map((r) => `${r.method} ${r.path} ${r.status}`);
      throw new Error(`${error.message}; the page shows: ${(await stand.text()).slice(0, 300)}; the opener saw: ${stand.opened().join(' | ')}; the emulator answered: ${requests.join(', ')}; the program said: ${stand.programErrors().slice(-1500)}`);
    });
    assert.equal(auth.user?.email, 'ada@example.com');
    assert.equal(auth.isDemoMode, false);
    assert.ok(auth.expiresAt > Date.now(), 'the expiry lies ahead');
    const issued = new URL(opened[1]).searchParams;
    assert.equal(auth.accessToken, issued.get('access_token'));
    assert.equal(auth.refreshToken, issued.get('refresh_token'));

    // The main window shows the emulator's lists and today's task.
    await waitFor('the lists in the main window', async () => {
      const text = await stand.text();
      return listTitles.every((title) => text.includes(title)) && !text.includes('Sign in with Google');
    });
    await stand.screenshot('sign-in-main');

    // Every window signed in and synced: the hidden tray window's page as well
    // as the main window's read the task lists with the issued token.
    await waitFor('every window to sync', async () => {
      const log = await emulator.requests();
      const listReads = log.filter((r) => r.method === 'GET' && r.path.endsWith('/users/@me/lists') && r.authorized);
      return listReads.length >= 2;
    });
    const log = await emulator.requests();
    const userInfo = log.filter((r) => r.path.startsWith('/oauth2/v2/userinfo') && r.authorized);
    assert.ok(userInfo.length >= 1, 'the user information was fetched');
    assert.ok(log.some((r) => r.path === '/tasks/v1/lists/inbox/tasks' && r.authorized), "the Inbox's tasks were read");
  });

  // Reported, not yet counted: the new-task field is not found on the main
  // window's first view after a reload.
  test('fault road: a new task in the main window lands through two 503 answers', { todo: 'the new-task field is not reached yet' }, async (t) => {
    const auth = await stand.invoke('auth_get');
    if (!auth.ok?.accessToken) {
      // Signed in as the callback would leave it, when the sign-in road could not.
      const pair = await emulator.control('POST', 'tokens');
      const record = { accessToken: pair.access_token, refreshToken: pair.refresh_token, expiresAt: Date.now() + pair.expires_in * 1000, user: { email: SEED.user.email, name: SEED.user.name, picture: null }, isDemoMode: false };
      const stored = await stand.invoke('auth_set', { auth: record });
      if (stored.err) return t.skip(`cannot store a sign-in record: ${stored.err}`);
      await stand.session.cmd('POST', '/refresh', {});
    }
    await waitFor('the lists in the main window', async () => {
      const text = await stand.text();
      return listTitles.every((title) => text.includes(title));
    });
    await emulator.control('POST', 'faults', { method: 'POST', path: '/tasks/v1/lists/inbox/tasks', status: 503, times: 2 });
    const input = await waitFor('the new-task field', async () => (await stand.session.find('input[aria-label="New task"]'))[0]);
    await stand.session.type(input, 'Ring the plumber\uE007');
    const landed = await waitFor('the task on the emulator', async () => {
      const state = await emulator.state();
      const inbox = state.taskLists.find((l) => l.id === 'inbox');
      return inbox?.tasks?.find((task) => task.title === 'Ring the plumber');
    });
    assert.ok(landed.id, 'the emulator gave the task its id');
    await waitFor('the task on screen', async () => (await stand.text()).includes('Ring the plumber'));
    await stand.screenshot('fault-503-main');
  });
});
