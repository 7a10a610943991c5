// The desktop program's system services, end to end: the tray icons and their
// menu, the global shortcuts, sign-in callbacks through the URL scheme, the
// opener, notifications and launch at login. Runs under
// services_with_display.sh (private X server, session bus, XDG folders).
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import {
  BINARY, GRAB_KEY, INVOKE, clickIcon, focusedWindow, mappedWindow, openerStandIn, run, sleep, start, stop,
  trayIcons, waitFor, webDriverSession, windowsOf, xdotool,
} from './services_desktop_support.mjs';

const TOKEN = 'tok3n-that-must-stay-secret';
const isMapped = (pid, width, height) => Boolean(mappedWindow(pid, width, height));

async function startProgram(env = {}) {
  const program = start(BINARY, [], env);
  await waitFor('the main window', () => mappedWindow(program.child.pid, 1200, 800));
  await waitFor('two embedded tray icons', () => trayIcons(program.child.pid).length === 2);
  return program;
}

test('the tray icon toggles the tray window and its menu shows and quits', async () => {
  const program = await startProgram();
  const pid = program.child.pid;
  try {
    const [configured, own] = trayIcons(pid);
    assert.equal(mappedWindow(pid, 320, 400), undefined, 'the tray window starts hidden');

    clickIcon(configured, 1);
    await sleep(300);
    assert.equal(mappedWindow(pid, 320, 400), undefined, 'the configured icon does nothing');

    clickIcon(own, 1);
    const tray = await waitFor('the tray window', () => mappedWindow(pid, 320, 400));
    await waitFor('the tray window to have the focus', () => focusedWindow() === tray.id);
    clickIcon(own, 1);
    await waitFor('the tray window to hide', () => !isMapped(pid, 320, 400));

    // Right click: the menu, and no toggle.
    clickIcon(own, 3);
    await waitFor('the menu', () => windowsOf(pid).some((w) => w.mapped && w.width > 60 && w.height > 30 && w.height < 120));
    assert.equal(mappedWindow(pid, 320, 400), undefined);
    xdotool('key', 'Escape');

    // "Show Zorvik" brings back the hidden main window.
    xdotool('key', 'ctrl+alt+super+t');
    await waitFor('the main window to hide', () => !isMapped(pid, 1200, 800));
    clickIcon(own, 3);
    await sleep(300);
    xdotool('key', 'Down', 'Return');
    await waitFor('the main window', () => isMapped(pid, 1200, 800));
    assert.equal(mappedWindow(pid, 320, 400), undefined, '"Show Zorvik" leaves the tray window alone');

    clickIcon(own, 3);
    await sleep(300);
    xdotool('key', 'Down', 'Down', 'Return');
    const ended = await program.exited;
    assert.deepEqual(ended, { code: 0, signal: null });
  } finally {
    await stop(program);
  }
});

test('the global shortcuts open quick add and toggle the main window', async () => {
  const program = await startProgram();
  const pid = program.child.pid;
  try {
    xdotool('key', 'ctrl+alt+super+space');
    const quickAdd = await waitFor('the quick-add window', () => mappedWindow(pid, 500, 220));
    assert.equal(quickAdd.name, 'Quick Add Task');
    assert.match(run('xprop', ['-id', String(quickAdd.id), '_NET_WM_STATE']), /_NET_WM_STATE_ABOVE/);
    xdotool('key', 'ctrl+alt+super+space');
    await sleep(300);
    assert.ok(isMapped(pid, 500, 220), 'pressing again keeps it shown');

    xdotool('key', 'ctrl+alt+super+t');
    await waitFor('the main window to hide', () => !isMapped(pid, 1200, 800));
    xdotool('key', 'ctrl+alt+super+t');
    await waitFor('the main window', () => isMapped(pid, 1200, 800));
    assert.doesNotMatch(program.stderr, /Failed to setup global shortcuts/);
  } finally {
    await stop(program);
  }
});

test('a combination another client holds is reported once and the second is not tried', async () => {
  const holder = start(GRAB_KEY);
  await waitFor('the other client', () => holder.stdout.includes('ready'));
  const program = await startProgram();
  const pid = program.child.pid;
  try {
    await waitFor('the message', () => program.stderr.includes('Failed to setup global shortcuts: '));
    await sleep(300);
    assert.equal(program.stderr.split('Failed to setup global shortcuts: ').length - 1, 1, program.stderr);
    assert.match(program.stderr, /Failed to setup global shortcuts: .*Space.* another program/);
    xdotool('key', 'ctrl+alt+super+t');
    await sleep(500);
    assert.ok(isMapped(pid, 1200, 800), 'Control+Alt+Super+T was never registered');
  } finally {
    await stop(program);
    holder.child.stdin.end();
    await stop(holder);
  }
});

// Every page starts listening for "oauth-callback" and keeps what it hears.
const LISTEN = `const done = arguments[0];
window.__heard = [];
window.__ZORVIK__.listen('oauth-callback', (e) => window.__heard.push(e.payload)).then(() => done(true), (e) => done(String(e)));`;
const HEARD = `arguments[0](window.__heard);`;

async function everyPage(session, source) {
  const results = [];
  for (const handle of await session.handles()) {
    await session.switchTo(handle);
    results.push(await session.script(source));
  }
  return results;
}

test('sign-in callbacks from later launches and from xdg-open reach every page', async () => {
  const session = await webDriverSession();
  try {
    await waitFor('the main and tray pages', async () => (await session.handles()).length >= 2);
    const pages = (await session.handles()).length;
    assert.deepEqual(await everyPage(session, LISTEN), Array(pages).fill(true));

    const callbacks = [
      `zorvik://oauth/callback?access_token=${TOKEN}&refresh_token=r&expires_in=3600`,
      `ZORVIK://oauth/callback?access_token=${TOKEN}-upper`,
    ];
    for (const url of callbacks) {
      const second = start(BINARY, [url]);
      assert.deepEqual(await second.exited, { code: 0, signal: null });
      assert.ok(!second.stderr.includes(TOKEN), 'the second launch writes nothing of the URL');
    }
    // The desktop entry under the private XDG folders: the browser's way in.
    run(join(process.env.ZORVIK_SOURCE_DIR, 'scripts/install-user.sh'), ['--entry', BINARY]);
    run('xdg-open', [`zorvik://oauth/callback?access_token=${TOKEN}-xdg`]);

    const expected = [
      callbacks[0],
      `zorvik://oauth/callback?access_token=${TOKEN}-upper`,
      `zorvik://oauth/callback?access_token=${TOKEN}-xdg`,
    ];
    await waitFor('every page to hear three callbacks', async () =>
      (await everyPage(session, HEARD)).every((heard) => heard.length === 3));
    for (const heard of await everyPage(session, HEARD)) assert.deepEqual(heard, expected);
    assert.ok(!session.driver.stderr.includes(TOKEN), 'nothing of the URL on standard error');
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
    opener.failWith(3);
    const refused = await invoke('open_external', { url: 'nothing-opens-this' });
    assert.match(refused.err, /xdg-open exited with status 3/);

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
