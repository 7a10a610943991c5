// The global shortcuts through the desktop's GlobalShortcuts portal in a
// Wayland session, against a stand-in portal on the private session bus
// (portal_stand_in.py), and the X11 grabs where the portal is missing or
// refuses. GDK stays on X11 (Xvfb): only the session's variables say Wayland.
// Runs under services_with_display.sh.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';

import { BINARY, mappedWindow, pipesRead, privateRuntime, start, stop, waitFor, xdotool } from './services_desktop_support.mjs';

const STAND_IN = join(import.meta.dirname, 'portal_stand_in.py');
const WAYLAND = { XDG_SESSION_TYPE: 'wayland' };
const NOTICE = 'Global shortcuts may not reach Zorvik in this session';
const COMMANDS = '"zorvik --quick-add" and "zorvik --toggle-main-window"';

// The stand-in, once it owns the portal's name; `calls` reads what it was asked.
async function startPortal(args = []) {
  const portal = start('/usr/bin/python3', [STAND_IN, ...args]);
  portal.calls = () => portal.stdout.split('\n').filter(Boolean).map((line) => JSON.parse(line));
  portal.call = (event) => portal.calls().find((call) => call.event === event);
  await waitFor('the stand-in portal', () => portal.call('ready'));
  return portal;
}

async function startProgram(env) {
  const program = start(BINARY, [], { ...privateRuntime(), ...env });
  await waitFor('the main window', () => mappedWindow(program.child.pid, 1200, 800));
  return program;
}

test('in a Wayland session both shortcuts are bound through the portal, and its key opens quick add', async () => {
  const portal = await startPortal();
  const program = await startProgram(WAYLAND);
  const pid = program.child.pid;
  try {
    const bind = await waitFor('the binding', () => portal.call('bind-shortcuts'));
    assert.equal(portal.call('register').app_id, 'com.zorvik.desktop');
    const create = portal.call('create-session');
    assert.equal(create.session_handle_token, 'zorvik', 'the session has the same token on every launch');
    const list = portal.call('list-shortcuts');
    const events = portal.calls().map((call) => call.event);
    assert.ok(events.indexOf('list-shortcuts') < events.indexOf('bind-shortcuts'), 'listed before bound');
    // Each call was a request of its own, answered on its own Request object.
    assert.equal(new Set([create.handle_token, list.handle_token, bind.handle_token]).size, 3);
    assert.match(bind.session, /\/session\/.+\/zorvik$/);
    assert.deepEqual(bind.shortcuts, [
      { id: 'quick-add', description: 'Add a task in the quick-add window', preferred_trigger: 'CTRL+ALT+LOGO+space' },
      { id: 'toggle-main-window', description: 'Show or hide the main window', preferred_trigger: 'CTRL+ALT+LOGO+t' },
    ]);

    portal.child.stdin.write('activate quick-add\n');
    const quickAdd = await waitFor('the quick-add window', () => mappedWindow(pid, 500, 220));
    assert.equal(quickAdd.name, 'Quick Add Task');
    portal.child.stdin.write('activate toggle-main-window\n');
    await waitFor('the main window to hide', () => !mappedWindow(pid, 1200, 800));
    await pipesRead();
    assert.doesNotMatch(program.stderr, /Failed to setup global shortcuts|Global shortcuts may not/);
  } finally {
    await stop(program);
    await stop(portal);
  }
});

test('shortcuts the session holds from an earlier launch are not bound again', async () => {
  const portal = await startPortal(['--bound', 'quick-add,toggle-main-window']);
  const program = await startProgram(WAYLAND);
  const pid = program.child.pid;
  try {
    await waitFor('the listing', () => portal.call('list-shortcuts'));
    // The portal's signals reach the program in the order it sent them, so
    // the program has taken the listing's answer (and would have asked for a
    // binding) before it acts on the Activated that follows.
    portal.child.stdin.write('activate toggle-main-window\n');
    await waitFor('the main window to hide', () => !mappedWindow(pid, 1200, 800));
    assert.equal(portal.call('bind-shortcuts'), undefined);
  } finally {
    await stop(program);
    await stop(portal);
  }
});

// Where the portal cannot serve, the keys are grabbed on X11 as in an X11
// session, and standard error says once which commands to bind instead.
for (const { name, args, why } of [
  { name: 'without a portal', args: null, why: /offers no GlobalShortcuts portal/ },
  { name: 'with a portal that refuses the session', args: ['--refuse'], why: /did not open a session/ },
]) {
  test(`in a Wayland session ${name} the X11 grabs serve and the commands are named`, async () => {
    const portal = args && (await startPortal(args));
    const program = await startProgram(WAYLAND);
    const pid = program.child.pid;
    try {
      await waitFor('the notice', () => program.stderr.includes(NOTICE));
      xdotool('key', 'ctrl+alt+super+space');
      await waitFor('the quick-add window', () => mappedWindow(pid, 500, 220));
      await pipesRead();
      assert.equal(program.stderr.split(NOTICE).length - 1, 1, program.stderr);
      assert.match(program.stderr, why);
      assert.ok(program.stderr.includes(COMMANDS), program.stderr);
      assert.doesNotMatch(program.stderr, /Failed to setup global shortcuts/);
      if (portal) assert.equal(portal.call('bind-shortcuts'), undefined);
    } finally {
      await stop(program);
      if (portal) await stop(portal);
    }
  });
}

test('in an X11 session the portal is not asked and the keys are grabbed', async () => {
  const portal = await startPortal();
  const program = await startProgram({ XDG_SESSION_TYPE: 'x11' });
  const pid = program.child.pid;
  try {
    xdotool('key', 'ctrl+alt+super+space');
    await waitFor('the quick-add window', () => mappedWindow(pid, 500, 220));
    await pipesRead();
    assert.deepEqual(portal.calls().map((call) => call.event), ['ready']);
    assert.doesNotMatch(program.stderr, /Global shortcuts may not/);
  } finally {
    await stop(program);
    await stop(portal);
  }
});
