// Roads of the preferences window, the sign-out and the service's faults
// through the whole system: the desktop program (--automation, development
// profile) on a private display, driven through WebKitWebDriver, against the
// emulator on loopback. ZORVIK_BINARY names the program. The roads run in
// order on one program: each leaves the program signed in for the next, and
// the sign-out comes last.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { MAIN_PAGE, isoDay, checkProgram, signInByRecord, startEmulator, startProgram, waitFor } from './lib/stand.mjs';
import { mappedWindow, screenColour, xdotool } from '../desktop/services_desktop_support.mjs';

const binary = process.env.ZORVIK_BINARY;

const TRAY_PAGE = 'zorvik-app://localhost/#/tray';
const PREFERENCES_PAGE = 'zorvik-app://localhost/#/preferences';
const QUICK_ADD_PAGE = 'zorvik-app://localhost/#/quick-add';

const SEED = {
  user: { email: 'grace@example.com', name: 'Grace Hopper' },
  taskLists: [
    {
      id: 'inbox',
      title: 'Inbox',
      tasks: [
        { title: 'Sweep the porch', due: `${isoDay(0)}T00:00:00.000Z` },
        { title: 'Renew the passport', due: `${isoDay(3)}T00:00:00.000Z` },
      ],
    },
    { id: 'shopping', title: 'Shopping', tasks: [{ title: 'Buy stamps' }] },
  ],
};

// Texts by which each window shows its language, English then Traditional
// Chinese; a page names a text in its content or in a control's label.
const LANGUAGE_MARKS = [
  { window: 'main', address: MAIN_PAGE, en: 'New task', 'zh-TW': '新增任務' },
  { window: 'tray', address: TRAY_PAGE, en: 'View all tasks', 'zh-TW': '檢視所有任務' },
  { window: 'preferences', address: PREFERENCES_PAGE, en: 'Language', 'zh-TW': '語言' },
];
// The quick-add window exists only once its shortcut has been pressed.
const QUICK_ADD_MARK = { window: 'quick-add', address: QUICK_ADD_PAGE, en: 'What needs to be done?', 'zh-TW': '需要做什麼？' };

// The primary background of the light and the dark theme.
const LIGHT_BACKGROUND = 'rgb(255, 255, 255)';
const DARK_BACKGROUND = 'rgb(28, 28, 30)';

const NAMES_TEXT = `const want = arguments[0];
  const root = document.getElementById('root');
  if (!root) return false;
  if (root.textContent.includes(want)) return true;
  return [...root.querySelectorAll('[aria-label],[placeholder],[title]')].some((e) =>
    [e.getAttribute('aria-label'), e.getAttribute('placeholder'), e.getAttribute('title')].includes(want));`;

describe('preferences, sign-out and faults on the desktop program', { concurrency: false }, () => {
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

  // Whether the current page names the text in its content or in a control's label.
  const names = (text) => stand.session.execute(NAMES_TEXT, text);
  const inboxTasks = async () => (await emulator.state()).taskLists.find((l) => l.id === 'inbox')?.tasks ?? [];

  // The hidden menu-bar window lays out no text to read, so its content is read whole.
  const contentText = () => stand.session.execute('return document.body ? document.body.textContent : "";');
  const inMain = () => stand.waitForPage(MAIN_PAGE);
  const mainShowsLists = async () => {
    const text = await stand.text();
    return text.includes('Inbox') && text.includes('Shopping') && !text.includes('Sign in with Google');
  };
  // What the service was asked since the log was last emptied, as "METHOD path status".
  const asked = async () => (await emulator.requests()).map((r) => `${r.method} ${r.path} ${r.status}`);

  // Signs the program in as the browser sign-in would leave it and restarts
  // the pages of the main and menu-bar windows on it, so that both hold the
  // sign-in and have synced.
  async function signIn() {
    await inMain();
    await signInByRecord(stand, emulator, SEED.user);
    await waitFor('the lists in the main window', mainShowsLists);
    await stand.waitForPage(TRAY_PAGE);
    await stand.session.cmd('POST', '/refresh', {});
    await waitFor("today's task in the menu-bar window", async () => (await contentText()).includes('Sweep the porch'));
    await inMain();
  }

  // The main window's new-task field, holding the Inbox once the lists are in.
  async function addTaskInMain(title) {
    await inMain();
    const [field] = await waitFor('the new-task field', () => stand.session.find('input[aria-label="New task"]').then((found) => found.length > 0 && found));
    await stand.session.type(field, `${title}\uE007`);
  }

  async function clickTab(label) {
    const clicked = await stand.session.execute(
      `const button = [...document.querySelectorAll('nav button')].find((b) => b.textContent.trim().endsWith(arguments[0]));
       if (button) button.click();
       return Boolean(button);`,
      label,
    );
    assert.ok(clicked, `no tab "${label}" in the preferences window`);
  }

  const activeTab = () => stand.session.execute(`return document.querySelector('nav button[aria-current="page"]')?.textContent.trim() ?? null;`);

  // Chooses a value of the general group in the drop-down that offers it, as
  // the user's pick would (the element's own value setter, then the change
  // event that the view hears), and waits until the program has stored it, as
  // a user sees the control settle before the next pick.
  async function choose(field, value) {
    const chosen = await stand.session.execute(
      `const select = [...document.querySelectorAll('select')].find((s) => [...s.options].some((o) => o.value === arguments[0]));
       if (!select) return false;
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, arguments[0]);
       select.dispatchEvent(new Event('change', { bubbles: true }));
       return true;`,
      value,
    );
    assert.ok(chosen, `no drop-down offers "${value}"`);
    await waitFor(`the program to store ${field} "${value}"`, async () => (await stand.invoke('preferences_get')).ok?.general?.[field] === value, 60000);
  }

  async function openPreferences(label) {
    await inMain();
    await stand.clickButton(label);
    await stand.waitForPage(PREFERENCES_PAGE);
    await waitFor('the preferences record', () => stand.session.execute('return document.querySelector("[data-view=PreferencesView][data-ready]") !== null;'));
  }

  // Closes the preferences window as its close button would, which ends its page.
  async function closePreferences() {
    await stand.waitForPage(PREFERENCES_PAGE);
    await stand.session.cmd('DELETE', '/window');
    await waitFor('the preferences window to close', async () => !(await stand.page(PREFERENCES_PAGE)));
    await inMain();
  }

  // Whether a window shows the language and theme: its marking text in that
  // language, the other language's gone, and the class and colour of the
  // theme. What it showed last goes into the failure of a wait.
  let lastLook;
  async function windowFollows(mark, language, dark) {
    await stand.waitForPage(mark.address);
    const other = language === 'en' ? 'zh-TW' : 'en';
    const look = await stand.session.execute(`return { dark: document.documentElement.classList.contains('dark'), background: getComputedStyle(document.body).backgroundColor };`);
    look.names = await names(mark[language]);
    look.namesOther = await names(mark[other]);
    lastLook = { window: mark.window, ...look };
    return look.names && !look.namesOther && look.dark === dark && look.background === (dark ? DARK_BACKGROUND : LIGHT_BACKGROUND);
  }

  // The quick-add window's margin, as the screen shows it, has the theme's
  // background (inside the edge and its shade, which take the outer pixels).
  async function quickAddOnScreen(background) {
    const pid = stand.programPid();
    const window = await waitFor('the quick-add window', () => mappedWindow(pid, 500, 220));
    await waitFor(`the quick-add window drawn on ${background}`, () => screenColour(window.id, 10, 150) === background, 60000);
  }

  async function everyWindowFollows(language, dark, marks = LANGUAGE_MARKS) {
    for (const mark of marks) {
      await waitFor(`the ${mark.window} window in ${language}${dark ? ', dark' : ''}`, () => windowFollows(mark, language, dark), 60000).catch((error) => {
        throw new Error(`${error.message}; it shows ${JSON.stringify(lastLook)}`);
      });
    }
  }

  test('preference road: language and theme follow in every window at once; the window reopens on the account tab', async () => {
    await signIn();
    await openPreferences('Preferences');
    assert.equal(await activeTab(), '👤Account', 'the window starts on the account tab');
    await clickTab('General');
    await everyWindowFollows('en', false);

    await choose('language', 'zh-TW');
    await choose('theme', 'dark');
    await everyWindowFollows('zh-TW', true);
    const stored = (await stand.invoke('preferences_get')).ok;
    assert.deepEqual([stored.general.language, stored.general.theme], ['zh-TW', 'dark']);
    await stand.screenshot('preferences-window-dark-zh-tw');
    await inMain();
    await stand.screenshot('preferences-main-dark-zh-tw');

    // A quick-add window made after the change starts in the language and
    // theme of the others; it then hides, as after a use.
    xdotool('key', 'ctrl+alt+super+space');
    await stand.waitForPage(QUICK_ADD_PAGE);
    await everyWindowFollows('zh-TW', true, [QUICK_ADD_MARK]);
    await quickAddOnScreen(DARK_BACKGROUND);
    assert.deepEqual(await stand.invoke('close_quick_add'), { ok: null });

    // Closing the window ends its page; the next opening reads the record
    // afresh and starts on the account tab again.
    await closePreferences();
    await openPreferences('偏好設定');
    assert.equal(await activeTab(), '👤帳號', 'the reopened window starts on the account tab');
    await clickTab('一般');
    const shown = await stand.session.execute(`return [...document.querySelectorAll('select')].slice(0, 2).map((s) => s.value);`);
    assert.deepEqual(shown, ['zh-TW', 'dark'], 'the reopened window shows the stored record');

    // And back, which every window follows too.
    await choose('language', 'en');
    await choose('theme', 'light');
    await everyWindowFollows('en', false);
    await closePreferences();
    // The hidden quick-add window comes back in the changed language and theme.
    xdotool('key', 'ctrl+alt+super+space');
    await everyWindowFollows('en', false, [QUICK_ADD_MARK]);
    await quickAddOnScreen(LIGHT_BACKGROUND);
    assert.deepEqual(await stand.invoke('close_quick_add'), { ok: null });
    await inMain();
  });

  test('fault road: a new task lands through two 503 answers', async () => {
    await inMain();
    await waitFor('the lists in the main window', mainShowsLists);
    await emulator.control('DELETE', 'requests');
    await emulator.control('POST', 'faults', { method: 'POST', path: '/tasks/v1/lists/inbox/tasks', status: 503, times: 2 });
    await addTaskInMain('Ring the plumber');
    const landed = await waitFor('the task on the emulator', async () => (await inboxTasks()).find((task) => task.title === 'Ring the plumber'));
    assert.ok(landed.id, 'the emulator gave the task its id');
    await waitFor('the task on screen', async () => (await stand.text()).includes('Ring the plumber'));
    const posts = (await asked()).filter((line) => line.startsWith('POST /tasks/v1/lists/inbox/tasks '));
    assert.deepEqual(posts, ['POST /tasks/v1/lists/inbox/tasks 503', 'POST /tasks/v1/lists/inbox/tasks 503', 'POST /tasks/v1/lists/inbox/tasks 200']);
    await stand.screenshot('fault-503-main');
  });

  test('fault road: an expired token is renewed without the user seeing it', async () => {
    const before = (await stand.invoke('auth_get')).ok;
    await emulator.control('DELETE', 'requests');
    await emulator.control('POST', 'expire-tokens', {});
    await addTaskInMain('Book the train');
    await waitFor('the task on the emulator', async () => (await inboxTasks()).some((task) => task.title === 'Book the train'));
    await waitFor('the task on screen', async () => (await stand.text()).includes('Book the train'));
    assert.ok(await mainShowsLists(), 'the main window stays signed in');
    const log = await asked();
    assert.ok(log.includes('POST /api/auth/refresh 200'), `the token was renewed (the service was asked ${log.join(', ')})`);
    const posts = log.filter((line) => line.startsWith('POST /tasks/v1/lists/inbox/tasks '));
    assert.deepEqual(posts, ['POST /tasks/v1/lists/inbox/tasks 401', 'POST /tasks/v1/lists/inbox/tasks 200']);
    const renewed = (await stand.invoke('auth_get')).ok;
    // Compared here, never printed: a token belongs in no test output.
    assert.ok(renewed.accessToken && renewed.accessToken !== before.accessToken, 'the stored record holds the renewed token');
    assert.ok(renewed.refreshToken === before.refreshToken, 'the refresh token stays');
    assert.ok(renewed.expiresAt > Date.now(), 'the renewed token lies ahead');
    await stand.screenshot('fault-renewed-main');
  });

  test('fault road: a failed delete rolls back on screen', async () => {
    await inMain();
    const row = await stand.session.execute(
      `const title = [...document.querySelectorAll('[data-task-id]')].find((row) => row.textContent.includes(arguments[0]));
       if (title) title.click();
       return Boolean(title);`,
      'Renew the passport',
    );
    assert.ok(row, 'the task row is on screen');
    await waitFor('the detail panel', async () => (await stand.session.find('input[name="title"]')).length > 0);
    // The refusal is held back long enough that the optimistic removal shows
    // first, on a busy machine too.
    await emulator.control('POST', 'faults', { method: 'DELETE', path: '/tasks/v1/lists/inbox/tasks/', status: 400, delayMs: 10000 });
    await stand.clickButton('Delete');
    await waitFor('the task to leave the screen at once', async () => !(await stand.text()).includes('Renew the passport'), 10000);
    await waitFor('the task to come back', async () => (await stand.text()).includes('Renew the passport'));
    assert.ok((await inboxTasks()).some((task) => task.title === 'Renew the passport'), 'the service still holds the task');
    await stand.screenshot('fault-rollback-main');
  });

  test('fault road: a refused renewal signs the window out cleanly', async () => {
    await emulator.control('DELETE', 'requests');
    await emulator.control('POST', 'expire-tokens', {});
    await emulator.control('POST', 'faults', { method: 'POST', path: '/api/auth/refresh', status: 401 });
    await addTaskInMain('Call the bank');
    await waitFor('the sign-in view', async () => (await stand.text()).includes('Sign in with Google'));
    const text = await stand.text();
    assert.ok(!text.includes('Failed'), `the sign-in view shows no failure: ${text.slice(0, 300)}`);
    const auth = (await stand.invoke('auth_get')).ok;
    assert.deepEqual([auth.accessToken, auth.refreshToken, auth.expiresAt, auth.user], [null, null, null, null], 'the stored sign-in is cleared');
    assert.ok(!(await inboxTasks()).some((task) => task.title === 'Call the bank'), 'nothing reached the service');
    assert.ok((await asked()).includes('POST /api/auth/refresh 401'), 'the renewal was asked for and refused');
    await stand.screenshot('fault-renewal-refused-main');
  });

  test('sign-out road: every window signs out, its store and the native cache empty', async () => {
    await signIn();
    const cached = (await stand.invoke('cache_get')).ok;
    assert.ok(cached.taskLists.length === 2 && cached.lastSync > 0, 'the sync filled the cache');
    await openPreferences('Preferences');
    await waitFor('the account in the preferences window', async () => (await stand.text()).includes(SEED.user.email));
    await stand.clickButton('Sign Out');

    await waitFor('the preferences window without a user', async () => {
      const text = await stand.text();
      return text.includes('Unknown') && text.includes('No email') && text.includes('Sign Out');
    });
    await stand.screenshot('sign-out-preferences');
    await stand.waitForPage(TRAY_PAGE);
    await waitFor('the menu-bar window signed out', async () => {
      const text = await contentText();
      return text.includes('Not signed in') && !text.includes('Sweep the porch');
    });
    await inMain();
    await waitFor('the sign-in view', async () => (await stand.text()).includes('Sign in with Google'));
    await stand.screenshot('sign-out-main');

    assert.deepEqual((await stand.invoke('cache_get')).ok, { taskLists: [], tasks: {}, lastSync: 0 });
    const auth = (await stand.invoke('auth_get')).ok;
    assert.deepEqual([auth.accessToken, auth.refreshToken, auth.user], [null, null, null]);
  });
});
