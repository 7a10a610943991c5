// Roads through the whole system as a user meets it: the desktop program
// (build/zorvik --automation, development profile) on a private display,
// driven through WebKitWebDriver, against the emulator on loopback.
// ZORVIK_BINARY names the program.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { MAIN_PAGE, isoDay, checkProgram, startEmulator, startProgram, waitFor } from './lib/stand.mjs';

const binary = process.env.ZORVIK_BINARY;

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
const todaysTask = 'Water the ferns';
const TRAY_PAGE = 'zorvik-app://localhost/#/tray';

// Failure texts may quote the callback URL or the program's output; the tokens stay out of them.
const redact = (text) => text.replace(/((?:access|refresh)_token=)[^&\s|"]+/g, '$1…');

describe('the desktop program against the emulator', { concurrency: false }, () => {
  let emulator;
  let stand;

  before(async () => {
    checkProgram(binary);
    emulator = await startEmulator(SEED);
    stand = await startProgram(binary, { emulator });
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

  test('sign-in road: the browser sign-in reaches every window, which stores it and syncs', async () => {
    assert.ok(await mainPageRuns(), 'the main window runs the embedded web interface');
    await waitFor('the sign-in view', async () => (await stand.text()).includes('Sign in with Google'));
    const before = await stand.invoke('auth_get');
    assert.equal(before.ok.accessToken, null, 'the program starts signed out');
    await emulator.control('DELETE', 'requests');

    await stand.clickButton('Sign in with Google');
    const opened = await waitFor('the opener to be asked for the sign-in page', () => stand.opened().length >= 3 && stand.opened(), 90000).catch(() => null);
    if (!opened) {
      const err = await stand.session.execute('return document.body.innerText;');
      assert.fail(`the sign-in did not reach the opener (it opened ${redact(JSON.stringify(stand.opened()))}); the page shows: ${err.slice(0, 300)}; the program said: ${redact(stand.programErrors().slice(-2000))}`);
    }
    assert.equal(opened[0], `${emulator.origin}/api/auth/google`);
    assert.match(opened[1], /^zorvik:\/\/oauth\/callback\?access_token=[^&]+&refresh_token=[^&]+&expires_in=3600$/);
    // The second launch finds the program running and hands the callback over.
    assert.ok(opened[2].startsWith('second launch: 0'), `the second launch did not hand the callback over: ${redact(opened[2].slice(0, 300))}`);

    const auth = await waitFor('the sign-in record', async () => {
      const answer = await stand.invoke('auth_get');
      return answer.ok?.accessToken && answer.ok;
    }).catch(async (error) => {
      const requests = (await emulator.requests()).map((r) => `${r.method} ${r.path} ${r.status}`);
      throw new Error(`${error.message}; the page shows: ${(await stand.text()).slice(0, 300)}; the opener saw: ${redact(stand.opened().join(' | '))}; the emulator answered: ${requests.join(', ')}; the program said: ${redact(stand.programErrors().slice(-1500))}`);
    });
    assert.equal(auth.user?.email, 'ada@example.com');
    assert.equal(auth.isDemoMode, false);
    assert.ok(auth.expiresAt > Date.now(), 'the expiry lies ahead');
    const issued = new URL(opened[1]).searchParams;
    assert.equal(auth.accessToken, issued.get('access_token'));
    assert.equal(auth.refreshToken, issued.get('refresh_token'));

    // The main window shows the emulator's lists and today's task.
    await waitFor('the lists and today\'s task in the main window', async () => {
      const text = await stand.text();
      return [...listTitles, todaysTask].every((title) => text.includes(title)) && !text.includes('Sign in with Google');
    });
    await stand.screenshot('sign-in-main');

    // Every window signed in and synced. The tray page started with an empty
    // cache and reads it only at start, so today's task in it comes from its
    // own sync; the webview may answer that sync's reads from its HTTP cache,
    // so the emulator is asked only that the lists were read with the token.
    const pages = (await stand.session.handles()).length;
    assert.equal(pages, 2, 'the main and the hidden tray window have a page each');
    assert.ok(await stand.page(TRAY_PAGE), 'the tray page is there');
    await waitFor("today's task in the hidden tray window", async () => (await stand.session.execute('return document.body.textContent;')).includes(todaysTask)).catch(async (error) => {
      const requests = (await emulator.requests()).map((r) => `${r.method} ${r.path} ${r.authorized ? 'authorized' : 'anonymous'} ${r.status}`);
      throw new Error(`${error.message}; the emulator answered: ${requests.join(', ')}; the tray page shows: ${(await stand.session.execute('return document.body.textContent;')).slice(0, 300)}`);
    });
    const log = await emulator.requests();
    assert.ok(log.some((r) => r.method === 'GET' && r.path === '/tasks/v1/users/@me/lists' && r.authorized), 'the lists were read with the token');
    assert.ok(log.some((r) => r.path === '/tasks/v1/lists/inbox/tasks' && r.authorized), "the Inbox's tasks were read with the token");
    // Each window completes the callback by itself: it fetches the user once
    // and stores the record once, so no window signs in twice.
    const userInfo = log.filter((r) => r.path.startsWith('/oauth2/v2/userinfo'));
    assert.deepEqual(userInfo.map((r) => [r.authorized, r.status]), Array(pages).fill([true, 200]));
    // Each window reckons the expiry from its own clock when the callback
    // reaches it, so the stored one is the last window's, a moment later.
    const stored = (await stand.invoke('auth_get')).ok;
    assert.deepEqual({ ...stored, expiresAt: 0 }, { ...auth, expiresAt: 0 }, 'the tray page reads the same record');
    assert.ok(Math.abs(stored.expiresAt - auth.expiresAt) < 60000, 'both windows reckon the same expiry');
    assert.ok(await stand.page(MAIN_PAGE));
  });

  // The new-task field belongs to a list's pane, so the road opens the Inbox
  // first; the client retries the two 503 answers and the task lands once.
  test('fault road: a new task in the main window lands through two 503 answers', async () => {
    assert.ok(await stand.page(MAIN_PAGE));
    const auth = await stand.invoke('auth_get');
    if (!auth.ok?.accessToken) {
      // Signed in as the callback would leave it, when the sign-in road could not.
      const pair = await emulator.control('POST', 'tokens');
      const record = { accessToken: pair.access_token, refreshToken: pair.refresh_token, expiresAt: Date.now() + pair.expires_in * 1000, user: { email: SEED.user.email, name: SEED.user.name, picture: null }, isDemoMode: false };
      assert.deepEqual(await stand.invoke('auth_set', { auth: record }), { ok: null });
      await stand.session.cmd('POST', '/refresh', {});
    }
    await waitFor('the lists in the main window', async () => {
      const text = await stand.text();
      return listTitles.every((title) => text.includes(title));
    });
    await waitFor('the Inbox row to open its list', () =>
      stand.session.execute(
        `const row = [...document.querySelectorAll('[role="button"]')].find((r) => r.firstElementChild?.textContent === 'Inbox');
         if (!row) return false;
         row.click();
         return row.getAttribute('aria-current') === 'true';`,
      ),
    );
    await emulator.control('DELETE', 'requests');
    await emulator.control('POST', 'faults', { method: 'POST', path: '/tasks/v1/lists/inbox/tasks', status: 503, times: 2 });
    const input = await waitFor('the new-task field', async () => (await stand.session.find('input[aria-label="New task"]'))[0]).catch(async (error) => {
      throw new Error(`${error.message}; the page shows: ${(await stand.text()).slice(0, 400)}`);
    });
    await stand.session.type(input, 'Ring the plumber\uE007');
    const landed = await waitFor('the task on the emulator', async () => {
      const state = await emulator.state();
      const inbox = state.taskLists.find((l) => l.id === 'inbox');
      return inbox?.tasks?.find((task) => task.title === 'Ring the plumber');
    });
    assert.ok(landed.id, 'the emulator gave the task its id');
    const posts = await waitFor('the answers to the adds', async () => {
      const sent = (await emulator.requests()).filter((r) => r.method === 'POST' && r.path === '/tasks/v1/lists/inbox/tasks');
      return sent.every((r) => r.status !== undefined) && sent;
    });
    assert.deepEqual(posts.map((r) => r.status), [503, 503, 200], 'two refusals, then the one that lands');
    const inbox = (await emulator.state()).taskLists.find((l) => l.id === 'inbox');
    assert.equal(inbox.tasks.filter((task) => task.title === 'Ring the plumber').length, 1, 'the task lands once');
    await waitFor('the task on screen', async () => (await stand.text()).includes('Ring the plumber'));
    await stand.screenshot('fault-503-main');
  });
});
