// `make try` as a newcomer meets it: scripts/try.mjs starts the emulator with
// its sample lists and the program; "Sign in with Google" leads through the
// emulator's sign-in page back into the program, signed in as the sample user,
// and Control+Q ends the program and, with it, the emulator; nothing of the
// trial runs on after it, and nothing is written into HOME. A link goes to the
// system's opener: in a session with the user's environment, without one with
// the trial's own bus and HOME. The terminal shows no notes of the trial's bus. It runs once in a
// desktop session with its bus and once without any session bus, as under
// xvfb-run. WebKitWebDriver starts the script in the program's place, so the
// script starts the program under the driver. ZORVIK_BINARY names the program
// (development profile).
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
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

// The processes that carry the mark in their environment, but the driver:
// whatever the trial started, however it left its parent's group or session.
function marked(mark, driverPid) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === driverPid) continue;
    try {
      const environment = readFileSync(`/proc/${entry}/environ`, 'latin1').split('\0');
      if (!environment.includes(mark)) continue;
      // Where it ran: the trial's runtime folder, or the stand's.
      const runtime = environment.find((line) => line.startsWith('XDG_RUNTIME_DIR=')) ?? 'no XDG_RUNTIME_DIR';
      found.push(`${entry} ${readFileSync(`/proc/${entry}/cmdline`, 'latin1').replaceAll('\0', ' ').trim()} (${runtime})`);
    } catch {
      // ended meanwhile
    }
  }
  return found;
}

// The system's opener in the trial's PATH: it asks the session bus which
// desktop runs, as xdg-open does (without a bus, D-Bus would start one and
// write its address into HOME), then notes where it ran.
function systemOpener() {
  const dir = mkdtempSync(join(tmpdir(), 'zorvik-try-opener-'));
  const log = join(dir, 'opened.txt');
  writeFileSync(
    join(dir, 'xdg-open'),
    `#!/bin/sh
dbus-send --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.GetNameOwner string:org.gnome.SessionManager >/dev/null 2>&1
printf '%s|%s|%s\\n' "$HOME" "\${DBUS_SESSION_BUS_ADDRESS:-no bus}" "$1" >> '${log}'
`,
  );
  chmodSync(join(dir, 'xdg-open'), 0o755);
  after(() => rmSync(dir, { recursive: true, force: true }));
  return {
    path: `${dir}:${process.env.PATH}`,
    opened: () => {
      try {
        return readFileSync(log, 'utf8').split('\n').filter(Boolean).map((line) => line.split('|'));
      } catch {
        return [];
      }
    },
  };
}

// The trial as under xvfb-run: the driver keeps the display's bus, and the
// script starts without any.
function withoutSessionBus() {
  const dir = mkdtempSync(join(tmpdir(), 'zorvik-try-test-'));
  const launcher = join(dir, 'try-without-bus');
  writeFileSync(launcher, `#!/bin/sh\nexec env -u DBUS_SESSION_BUS_ADDRESS ${TRY_SCRIPT} "$@"\n`);
  chmodSync(launcher, 0o755);
  after(() => rmSync(dir, { recursive: true, force: true }));
  return launcher;
}

for (const [session, via] of [
  ['in a session with its bus', () => TRY_SCRIPT],
  ['without a session bus', withoutSessionBus],
]) test(`make try ${session}: the sample user signs in through the emulator and sees the sample lists; Control+Q ends the trial and all of it`, async () => {
  checkProgram(binary);
  await stand?.close();
  const mark = `ZORVIK_TRY_MARK=${process.pid}-${Date.now()}`;
  const opener = systemOpener();
  stand = await startProgram(binary, { via: via(), env: { ZORVIK_TRY_MARK: mark.split('=')[1], PATH: opener.path } });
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

  // A link other than the sign-in goes to the system's opener.
  assert.deepEqual(await stand.invoke('open_external', { url: `${origin}/site` }), { ok: null });
  const [[openerHome, openerBus, openedUrl]] = await waitFor('the system opener', () => opener.opened().length && opener.opened());
  assert.equal(openedUrl, `${origin}/site`);
  if (session === 'without a session bus') {
    assert.notEqual(openerBus, 'no bus', 'the opener has the trial\'s bus');
    assert.notEqual(openerHome, stand.home, 'the opener has the trial\'s HOME');
    assert.match(openerHome, /zorvik-try-/);
  } else {
    assert.deepEqual([openerHome, openerBus], [stand.home, process.env.DBUS_SESSION_BUS_ADDRESS], 'the opener has the user\'s environment');
  }

  const main = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Zorvik$'], { encoding: 'utf8' }).trim().split('\n')[0];
  execFileSync('xdotool', ['windowfocus', '--sync', main]);
  execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+q']);
  await waitFor('the emulator to end with the program', async () => !(await listens(origin)), 60000);
  // The trial says so once it has stopped the emulator and removed its folder.
  await waitFor('the trial to end', () => said().includes('Zorvik has ended, and with it the emulator.'), 60000);
  assert.doesNotMatch(said(), /Could not remove/);
  // Only what a user needs: no notes of the trial's bus, no stack traces.
  assert.doesNotMatch(said(), /dbus-daemon\[|SpiRegistry|D-Bus|^\s+at /m);
  // Nothing the trial started runs on (a bus, its accessibility bus, WebKit's
  // processes), and HOME holds nothing of it.
  await waitFor('every process of the trial to end', () => marked(mark, stand.driverPid).length === 0, 20000).catch(() => {
    assert.deepEqual(marked(mark, stand.driverPid), [], 'processes of the trial outlive it');
  });
  assert.deepEqual(readdirSync(stand.home, { recursive: true }), [], 'the trial writes nothing into HOME');
  await stand.close();
  stand = undefined;
});
