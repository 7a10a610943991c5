#!/usr/bin/env node
// `make try`: the whole program on this machine without a Google account. The
// emulator stands in for Google Tasks and Zorvik's web service on loopback
// with a few sample lists, and the development build talks to it. The sign-in
// goes through the program's own "Sign in with Google": a stand-in for the
// system opener plays the browser on the emulator's sign-in page and hands the
// callback back to the program, so no zorvik:// handler of the user's changes.
// The program runs with a runtime folder, a HOME and XDG folders of its own for
// this trial (a running Zorvik of the user is left alone, and nothing it
// stores outlives the trial). Ending the program ends the emulator; Ctrl+C
// ends both.
//   scripts/try.mjs PROGRAM [ARGUMENT...]
// PROGRAM is a development-profile build (make build-e2e); the arguments go to it.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { EMULATOR_ORIGIN_VARIABLE, checkProgram, freePort, isoDay, startEmulator, writeOpenerStandIn } from '../tests/e2e/lib/stand.mjs';

const say = (text) => console.error(text);
const [program, ...programArgs] = process.argv.slice(2);
if (!program) {
  say('usage: scripts/try.mjs PROGRAM [ARGUMENT...]   (make try builds the program and starts this)');
  process.exit(2);
}
// The program uses GDK's X11 backend only; a Wayland session provides DISPLAY through XWayland.
if (!process.env.DISPLAY) {
  say(`There is no X display to show the program's windows on (DISPLAY is not set).
Run the trial on a virtual X server instead:

    xvfb-run -a -s "-screen 0 1920x1080x24" make try

or start it from a desktop session (under Wayland, with XWayland).`);
  process.exit(1);
}
try {
  checkProgram(program);
} catch (error) {
  say(`Cannot start the trial: ${error.message}.`);
  process.exit(1);
}

const due = (days) => `${isoDay(days)}T00:00:00.000Z`;
const SAMPLE_USER = { email: 'sam@example.com', name: 'Sam Sample' };
const SEED = {
  user: SAMPLE_USER,
  taskLists: [
    {
      id: 'personal',
      title: 'Personal',
      tasks: [
        { id: 'dentist', title: 'Call the dentist', due: due(-2), notes: 'Ask about the check-up in spring.' },
        { id: 'plants', title: 'Water the plants', due: due(0) },
        { id: 'trip', title: 'Plan the weekend trip', due: due(1) },
        { id: 'tent', title: 'Pack the tent', parent: 'trip' },
        { id: 'campsite', title: 'Book the campsite', parent: 'trip' },
        { id: 'books', title: 'Return the library books', status: 'completed' },
        // Ticked off in Google's phone app, which hides what it completes.
        { id: 'post', title: 'Post the birthday card', status: 'completed', hidden: true },
      ],
    },
    {
      id: 'work',
      title: 'Work',
      tasks: [
        { id: 'report', title: 'Send the weekly report', due: due(0) },
        { id: 'review', title: 'Review the design notes', due: due(1) },
        { id: 'slides', title: 'Prepare the quarterly slides' },
      ],
    },
    {
      id: 'groceries',
      title: 'Groceries',
      tasks: [{ title: 'Milk' }, { title: 'Bread' }, { title: 'Apples' }],
    },
  ],
};

const dir = mkdtempSync(join(tmpdir(), 'zorvik-try-'));
const folder = (name, mode) => {
  const path = join(dir, name);
  mkdirSync(path, { mode });
  return path;
};
const bin = folder('bin');
const trialFolders = {
  HOME: folder('home'),
  XDG_RUNTIME_DIR: folder('runtime', 0o700),
  XDG_DATA_HOME: folder('data'),
  XDG_CONFIG_HOME: folder('config'),
  XDG_CACHE_HOME: folder('cache'),
  XDG_STATE_HOME: folder('state'),
};

// The emulator takes seconds to start (it compiles its sources), so the
// program starts beside it on the port chosen for it: the program's page asks
// nothing of the services until the user signs in.
const emulatorPort = await freePort();
const emulatorOrigin = `http://127.0.0.1:${emulatorPort}`;
const emulatorStarted = startEmulator(SEED, emulatorPort);
emulatorStarted.catch(() => {});

const env = {
  ...process.env,
  ...trialFolders,
  PATH: `${bin}:${process.env.PATH}`,
  [EMULATOR_ORIGIN_VARIABLE]: emulatorOrigin,
};
// The session bus of the desktop session is found through the runtime folder
// when nothing names it. Without one (as under xvfb-run) the program gets a
// bus of the trial's own, which dbus-run-session ends with the program: else
// GLib would start one through X11 (dbus-launch), which outlives the trial
// together with the accessibility bus that it starts, and writes its address
// under ~/.dbus.
const bus = process.env.XDG_RUNTIME_DIR && join(process.env.XDG_RUNTIME_DIR, 'bus');
if (!env.DBUS_SESSION_BUS_ADDRESS && bus && existsSync(bus)) env.DBUS_SESSION_BUS_ADDRESS = `unix:path=${bus}`;
const ownBus = !env.DBUS_SESSION_BUS_ADDRESS;
// A Wayland display is named relative to the runtime folder; the program needs only X11.
delete env.WAYLAND_DISPLAY;

// Links other than the sign-in (the preferences' web site, mail) go to the
// system's opener. In a desktop session it gets the user's own environment
// back, so that the link opens in the user's browser. Without a session there
// is no desktop to hand the link to: the opener stays in the trial, with its
// bus, HOME and folders, since xdg-open asks the session bus which desktop
// runs, and without a bus D-Bus would start one of its own that outlives the
// trial and writes its address under the user's ~/.dbus.
const restore = [];
for (const name of new Set([...Object.keys(env), ...Object.keys(process.env)])) {
  if (env[name] === process.env[name]) continue;
  if (ownBus && name !== 'PATH') continue;
  if (name in process.env) restore.push(`${name}=${process.env[name]}`);
  else restore.unshift('-u', name);
}
// The stand-in ends as the opener does, so that the program hears of a failure;
// without any opener it fails as xdg-open does when a tool is missing.
const opener = spawnSync('sh', ['-c', 'command -v xdg-open'], { encoding: 'utf8' }).stdout.trim();
writeOpenerStandIn(bin, program, {
  browse: `${emulatorOrigin}/api/auth/google`,
  passOn: opener ? ['env', ...restore, opener] : ['sh', '-c', 'exit 3'],
  log: null,
});

// The program, with the trial's bus when it has one, in a process group of its
// own: ending the trial ends the whole group, so that no helper of the
// program (WebKit's processes, the bus and what it started) outlives it.
const [command, ...commandArgs] = ownBus ? ['dbus-run-session', '--', program, ...programArgs] : [program, ...programArgs];
const child = spawn(command, commandArgs, { env, stdio: ['inherit', 'inherit', 'pipe'], detached: true });
// The terminal shows what the program says. The trial's buses (its session
// bus and the accessibility bus that it starts) note each service they start
// and the limits they could not raise, and the accessibility registry says it
// runs: notes about the trial's private buses that ask nothing of the user.
const busChatter = [/^dbus-daemon\[\d+\]: /, /^SpiRegistry daemon is running with well-known name/];
createInterface({ input: child.stderr, crlfDelay: Infinity }).on('line', (line) => {
  if (!busChatter.some((chatter) => chatter.test(line))) process.stderr.write(`${line}\n`);
});
const signalGroup = (signal) => {
  try {
    process.kill(-child.pid, signal);
    return true;
  } catch {
    return false; // nothing of the group is left
  }
};
const groupLeft = () => signalGroup(0);
let ending;
function end(status, farewell) {
  ending ??= (async () => {
    if (child.exitCode === null && child.signalCode === null) {
      signalGroup('SIGTERM');
      const killer = setTimeout(() => signalGroup('SIGKILL'), 5000);
      await new Promise((resolve) => child.once('exit', resolve));
      clearTimeout(killer);
    }
    // What the program started may still be ending, or outlive it.
    signalGroup('SIGTERM');
    for (let waited = 0; groupLeft() && waited < 5000; waited += 50) await new Promise((r) => setTimeout(r, 50));
    signalGroup('SIGKILL');
    // The last lines of the program (its group holds the pipe) reach the terminal first.
    if (!child.stderr.readableEnded) {
      await new Promise((resolve) => {
        child.stderr.once('end', resolve);
        setTimeout(resolve, 2000).unref();
      });
    }
    await (await emulatorStarted.catch(() => null))?.close();
    // WebKit's helper processes may still be writing their caches as they end.
    try {
      rmSync(dir, { recursive: true, force: true, maxRetries: 10 });
    } catch (error) {
      say(`Could not remove the trial's folder ${dir}: ${error.message}`);
    }
    if (farewell) say(farewell);
    process.exit(status);
  })();
}
child.once('error', (error) => {
  say(`Cannot start ${program}: ${error.message}`);
  end(1);
});
child.once('exit', (code, signal) => end(code ?? (signal === 'SIGINT' ? 130 : 1), 'Zorvik has ended, and with it the emulator.'));
emulatorStarted.then(
  () =>
    say(`Zorvik trial: the emulator runs at ${emulatorOrigin} with sample lists for ${SAMPLE_USER.name} <${SAMPLE_USER.email}>.
Click "Sign in with Google": the emulator's sign-in page signs you in and hands you back to Zorvik.
Quit Zorvik (Ctrl+Q, or "Quit Zorvik" in the menu of its icon) to end the trial; Ctrl+C here ends both.`),
  (error) => {
    say(`Cannot start the trial: ${error.message}.`);
    end(1);
  },
);
process.once('SIGINT', () => end(130));
process.once('SIGTERM', () => end(143));
process.once('SIGHUP', () => end(129));
