// The system services that pages reach, through WebDriver (WebKitWebDriver):
// sign-in callbacks through the URL scheme reaching every page, the opener,
// notifications and launch at login. Runs under services_with_display.sh.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { BINARY, INVOKE, openerStandIn, run, start, waitFor, webDriverSession } from './services_desktop_support.mjs';

const TOKEN = 'tok3n-that-must-stay-secret';

// Every page starts listening for "oauth-callback" and keeps what it hears.
const LISTEN = `const done = arguments[0];
window.__heard = [];
window.__ZORVIK__.listen('oauth-callback', (e) => window.__heard.push(e.payload)).then(() => done(true), (e) => done(String(e)));`;
const HEARD = `arguments[0](window.__heard);`;
const LISTEN_PING = LISTEN.replace("'oauth-callback'", "'ping'");
// And what they hear of opened URLs.
const LISTEN_LINKS = `const done = arguments[0];
window.__links = [];
window.__ZORVIK__.listen('deep-link://new-url', (e) => window.__links.push(e.payload)).then(() => done(true), (e) => done(String(e)));`;
const LINKS = `arguments[0](window.__links);`;

async function everyPage(session, source) {
  const results = [];
  for (const handle of await session.handles()) {
    await session.switchTo(handle);
    results.push(await session.script(source));
  }
  return results;
}

test('sign-in callbacks reach every page only for a sign-in the program started, and are not kept', async () => {
  const opener = openerStandIn();
  const session = await webDriverSession({ PATH: opener.path });
  const invoke = (cmd, args = {}) => session.script(INVOKE, [cmd, args]);
  const heardBy = async (count) => {
    await waitFor(`every page to hear ${count} callbacks`, async () =>
      (await everyPage(session, HEARD)).every((heard) => heard.length === count));
  };
  const launch = async (url) => {
    const second = start(BINARY, [url], session.env);
    assert.deepEqual(await second.exited, { code: 0, signal: null });
    assert.ok(!second.stderr.includes(TOKEN), 'the second launch writes nothing of the URL');
  };
  try {
    await waitFor('the main and tray pages', async () => (await session.handles()).length >= 2);
    const pages = (await session.handles()).length;
    assert.deepEqual(await everyPage(session, LISTEN), Array(pages).fill(true));

    // Any web page can open a URL of the scheme: without a sign-in of ours
    // under way, a callback (or one that only looks like it) reaches no page.
    // The URL Standard reads user information and a port before the host,
    // so these are the callback too, and refused like it.
    assert.deepEqual(await everyPage(session, LISTEN_LINKS), Array(pages).fill(true));
    const refused = [
      `zorvik://oauth/callback?access_token=${TOKEN}-forged&refresh_token=r`,
      `zorvik://oauth/callbackEVIL?access_token=${TOKEN}-evil`,
      `zorvik://a@oauth/callback?access_token=${TOKEN}-user`,
      `zorvik://@oauth/callback?access_token=${TOKEN}-at`,
      `zorvik://oauth:/callback?access_token=${TOKEN}-colon`,
      `zorvik://oauth:99/callback?access_token=${TOKEN}-port`,
    ];
    for (const url of refused) await launch(url);
    await waitFor('every refusal on standard error', () =>
      session.driver.stderr.split('Refused a sign-in callback').length === refused.length + 1);

    const callbacks = [
      `zorvik://oauth/callback?access_token=${TOKEN}&refresh_token=r&expires_in=3600`,
      `ZORVIK://oauth/callback?access_token=${TOKEN}-upper`,
      `zorvik://@oauth:/callback?access_token=${TOKEN}-empty`,
      `zorvik://a@oauth:99/callback?access_token=${TOKEN}-port`,
    ];
    for (const url of callbacks) {
      assert.deepEqual(await invoke('start_oauth'), { ok: null });
      await launch(url);
    }
    await heardBy(4);
    // The desktop entry under the private XDG folders: the browser's way in.
    run(join(process.env.ZORVIK_SOURCE_DIR, 'scripts/install-user.sh'), ['--entry', BINARY]);
    assert.deepEqual(await invoke('start_oauth'), { ok: null });
    // The real xdg-open this time, not the program's stand-in for it.
    const xdgEnv = { ...process.env, ...session.env, PATH: process.env.PATH };
    run('xdg-open', [`zorvik://oauth/callback?access_token=${TOKEN}-xdg`], { env: xdgEnv });

    const expected = [
      callbacks[0],
      `zorvik://oauth/callback?access_token=${TOKEN}-upper`,
      `zorvik://oauth/callback?access_token=${TOKEN}-empty`,
      `zorvik://a@oauth:99/callback?access_token=${TOKEN}-port`,
      `zorvik://oauth/callback?access_token=${TOKEN}-xdg`,
    ];
    await heardBy(5);
    for (const heard of await everyPage(session, HEARD)) assert.deepEqual(heard, expected);
    // No spelling of the callback reached a page as an opened URL.
    for (const links of await everyPage(session, LINKS)) assert.ok(!JSON.stringify(links).includes(TOKEN), links);
    assert.ok(!session.driver.stderr.includes(TOKEN), 'nothing of the URL on standard error');

    // Delivered callbacks are not kept for pages to ask for later; other
    // URLs of the scheme are, until the user signs out.
    assert.deepEqual(await invoke('plugin:deep-link|get_current'), { ok: null });
    await launch('zorvik://open/list?id=inbox');
    assert.deepEqual(await invoke('plugin:deep-link|get_current'), { ok: ['zorvik://open/list?id=inbox'] });
    assert.deepEqual(await invoke('perform_logout'), { ok: null });
    assert.deepEqual(await invoke('plugin:deep-link|get_current'), { ok: null });
  } finally {
    await session.end();
  }
});

// A page registers `count` listeners at once and tells how many the program took.
const LISTEN_MANY = `const [count, done] = arguments;
const tries = [];
for (let i = 0; i < count; i++) tries.push(window.__ZORVIK__.listen('flood', () => {}));
Promise.allSettled(tries).then((results) => {
  const refused = results.filter((r) => r.status === 'rejected');
  done({ taken: results.length - refused.length, texts: [...new Set(refused.map((r) => String(r.reason)))] });
});`;

test('a page cannot send the events that only the program sends, and its listeners are bounded', async () => {
  const opener = openerStandIn();
  const session = await webDriverSession({ PATH: opener.path });
  const invoke = (cmd, args = {}) => session.script(INVOKE, [cmd, args]);
  try {
    await waitFor('the main and tray pages', async () => (await session.handles()).length >= 2);
    assert.deepEqual(await everyPage(session, LISTEN), [true, true]);
    // With a sign-in under way, a forged announcement of an opened URL would be taken as its callback.
    assert.deepEqual(await invoke('start_oauth'), { ok: null });
    const forged = `zorvik://oauth/callback?access_token=${TOKEN}-page&refresh_token=r`;
    const events = [
      ['oauth-callback', forged],
      ['deep-link://new-url', [forged]],
      ['oauth-error', 'denied'],
      ['logout', null],
      ['preferences-changed', { general: { theme: 'dark' } }],
      ['select-task', 't1'],
      ['open-preferences', null],
      ['update-download-progress', { chunkLength: 1 }],
    ];
    for (const [event, payload] of events) {
      const refused = { err: `a page may not send the event \`${event}\`: only the program sends it` };
      assert.deepEqual(await invoke('plugin:event|emit', { event, payload }), refused, event);
      assert.deepEqual(await invoke('plugin:event|emit_to', { target: 'tray', event, payload }), refused, event);
    }
    // What pages tell each other still passes.
    assert.deepEqual(await invoke('plugin:event|emit', { event: 'main-view-shown' }), { ok: null });

    // The sign-in still waits for its own callback, which every page hears alone.
    const real = `zorvik://oauth/callback?access_token=${TOKEN}-browser`;
    const second = start(BINARY, [real], session.env);
    assert.deepEqual(await second.exited, { code: 0, signal: null });
    await waitFor('every page to hear the callback', async () =>
      (await everyPage(session, HEARD)).every((heard) => heard.length === 1));
    for (const heard of await everyPage(session, HEARD)) assert.deepEqual(heard, [real]);

    // Hundreds of thousands of listeners: the program takes its bound and refuses the rest.
    await switchToPage(session, 'index.html');
    const bound = 'a page may listen for events at most 1000 times at once; end a listener first';
    let taken = 0;
    for (let round = 0; round < 10; round++) {
      const answer = await session.script(LISTEN_MANY, [20000]);
      assert.deepEqual(answer.texts, [bound]);
      taken += answer.taken;
    }
    assert.ok(taken > 0 && taken < 1000, `took ${taken} more listeners`);
    assert.equal(typeof (await invoke('get_app_version')).ok, 'string', 'the program still answers');
  } finally {
    await session.end();
  }
});

// Switches to the page whose address ends with `route` ("index.html", "#/tray").
async function switchToPage(session, route) {
  for (const handle of await session.handles()) {
    await session.switchTo(handle);
    if (await session.script(`arguments[0](location.href.endsWith(${JSON.stringify(route)}))`)) return;
  }
  throw new Error(`no page at ${route}`);
}

test('window queries answer the facts of each window and emit_to reaches one page', async () => {
  const session = await webDriverSession();
  const invoke = (cmd, args = {}) => session.script(INVOKE, [cmd, args]);
  try {
    await waitFor('the main and tray pages', async () => (await session.handles()).length >= 2);
    assert.deepEqual(await everyPage(session, LISTEN_PING), [true, true]);
    await switchToPage(session, 'index.html');
    const queries = [
      ['plugin:window|get_all_windows', {}, ['main', 'tray']],
      ['plugin:window|title', {}, 'Zorvik'],
      ['plugin:window|is_visible', {}, true],
      ['plugin:window|is_visible', { label: 'tray' }, false],
      ['plugin:window|inner_size', {}, { width: 1200, height: 800 }],
      ['plugin:window|is_resizable', {}, true],
      ['plugin:window|is_resizable', { label: 'tray' }, false],
      ['plugin:window|is_decorated', { label: 'tray' }, false],
    ];
    for (const [cmd, args, expected] of queries) {
      assert.deepEqual(await invoke(cmd, args), { ok: expected }, `${cmd} ${JSON.stringify(args)}`);
    }
    assert.match((await invoke('plugin:window|is_visible', { label: 'nowhere' })).err, /window `nowhere` not found/);

    assert.deepEqual(await invoke('plugin:event|emit_to', { target: 'tray', event: 'ping', payload: { n: 1 } }), { ok: null });
    await switchToPage(session, '#/tray');
    await waitFor('the tray page to hear the ping', async () => (await session.script(HEARD)).length === 1);
    assert.deepEqual(await session.script(HEARD), [{ n: 1 }]);
    await switchToPage(session, 'index.html');
    assert.deepEqual(await session.script(HEARD), [], 'the main page hears nothing meant for the tray');
  } finally {
    await session.end();
  }
});

test('the opener, notifications and launch at login answer the pages', async () => {
  const opener = openerStandIn();
  const session = await webDriverSession({ PATH: opener.path });
  const invoke = (cmd, args = {}) => session.script(INVOKE, [cmd, args]);
  try {
    assert.deepEqual(await invoke('open_external', { url: 'https://example.test/a b' }), { ok: null });
    assert.deepEqual(await invoke('start_oauth'), { ok: null });
    const calls = opener.calls();
    assert.equal(calls[0], 'https://example.test/a b');
    assert.match(calls[1], /\/api\/auth\/google$/);
    const before = opener.calls().length;
    for (const url of ['file:///etc/passwd', 'javascript:alert(1)', 'nothing-opens-this']) {
      const refused = await invoke('open_external', { url });
      assert.match(refused.err, /^open_external opens only http, https and mailto addresses, not /, url);
    }
    assert.equal(opener.calls().length, before, 'nothing was handed to xdg-open');
    opener.failWith(3);
    const failed = await invoke('open_external', { url: 'https://example.test/fails' });
    assert.match(failed.err, /xdg-open exited with status 3/);

    assert.deepEqual(await invoke('show_notification', { title: 'Due today', body: 'Buy milk' }), { ok: null });
    run('dunstctl', ['close-all']);
    await waitFor('the notification in the daemon', () => run('dunstctl', ['history']).includes('Due today'));

    const entry = join(process.env.XDG_CONFIG_HOME, 'autostart', 'zorvik.desktop');
    assert.deepEqual(await invoke('set_launch_at_login', { enabled: true }), { ok: null });
    const exec = readFileSync(entry, 'utf8').match(/^Exec=(.*)$/m)[1];
    assert.deepEqual(exec.split(' ').slice(1), ['--minimized'], 'exactly one argument');
    assert.deepEqual(await invoke('set_launch_at_login', { enabled: false }), { ok: null });
    assert.equal(existsSync(entry), false);
  } finally {
    await session.end();
  }
});

const bareBus = process.env.ZORVIK_NO_NOTIFICATION_SERVICE === '1';

test('without-notification-service: show_notification is refused with the bus text', { skip: !bareBus }, async () => {
  const session = await webDriverSession();
  try {
    const answer = await session.script(INVOKE, ['show_notification', { title: 't', body: 'b' }]);
    assert.match(answer.err ?? '', /org\.freedesktop\.Notifications/);
  } finally {
    await session.end();
  }
});
