// The desktop program's tray icons, their menu and the global shortcuts, end
// to end with xdotool, and how its windows draw without a compositor. Runs
// under services_with_display.sh (private X server, session bus, XDG folders).
import assert from 'node:assert/strict';
import { connect } from 'node:net';
import { readdirSync, readFileSync, readlinkSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import {
  BINARY, GRAB_KEY, captureArea, clickIcon, drawnArea, focusedWindow, mappedWindow, pipesRead, privateRuntime, run, sleep, start, stop,
  trayIcons, trayMenu, waitFor, xdotool,
} from './services_desktop_support.mjs';
import { childPids } from '../e2e/lib/stand.mjs';

const isMapped = (pid, width, height) => Boolean(mappedWindow(pid, width, height));
// Whether the program holds a connection that it took on its instance socket
// at `path`: the kernel lists the taken end under the socket's path, connected
// (state 03), and the program has it among its descriptors.
const holdsLaunchConnection = (pid, path) => {
  const held = new Set(readdirSync(`/proc/${pid}/fd`).flatMap((fd) => {
    try {
      return [/^socket:\[(\d+)\]$/.exec(readlinkSync(`/proc/${pid}/fd/${fd}`))?.[1]];
    } catch {
      return []; // closed meanwhile
    }
  }));
  return readFileSync('/proc/net/unix', 'utf8').split('\n').slice(1).some((line) => {
    const [, , , , , state, inode, at] = line.trim().split(/\s+/);
    return at === path && state === '03' && held.has(inode);
  });
};
// The processor time a process has used so far, in seconds.
const cpuSeconds = (pid) => {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
};

async function startProgram(env = {}) {
  const program = start(BINARY, [], { ...privateRuntime(), ...env });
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

    // The program takes the press on its own icon only after the click on
    // the configured one: once the press's menu is up, whatever that click
    // did has been done.
    clickIcon(configured, 1);
    clickIcon(own, 3);
    await waitFor('the menu', () => trayMenu(pid));
    assert.equal(mappedWindow(pid, 320, 400), undefined, 'the configured icon does nothing');
    xdotool('key', 'Escape');
    await waitFor('the menu to close', () => !trayMenu(pid));

    clickIcon(own, 1);
    const tray = await waitFor('the tray window', () => mappedWindow(pid, 320, 400));
    await waitFor('the tray window to have the focus', () => focusedWindow() === tray.id);
    clickIcon(own, 1);
    await waitFor('the tray window to hide', () => !isMapped(pid, 320, 400));

    // Right click: the menu, and no toggle.
    clickIcon(own, 3);
    await waitFor('the menu', () => trayMenu(pid));
    assert.equal(mappedWindow(pid, 320, 400), undefined);
    xdotool('key', 'Escape');

    // "Show Zorvik" brings back the hidden main window.
    xdotool('key', 'ctrl+alt+super+t');
    await waitFor('the main window to hide', () => !isMapped(pid, 1200, 800));
    clickIcon(own, 3);
    await waitFor('the menu', () => trayMenu(pid));
    xdotool('key', 'Down', 'Return');
    await waitFor('the main window', () => isMapped(pid, 1200, 800));
    assert.equal(mappedWindow(pid, 320, 400), undefined, '"Show Zorvik" leaves the tray window alone');

    clickIcon(own, 3);
    await waitFor('the menu', () => trayMenu(pid));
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
    assert.deepEqual([quickAdd.x, quickAdd.y], [710, 430], 'first shown centred on the 1920x1080 screen');
    await waitFor('the quick-add window to have the keyboard focus', () => {
      try {
        return focusedWindow() === quickAdd.id;
      } catch {
        return false; // the focus is on no window at all
      }
    });
    assert.match(run('xprop', ['-id', String(quickAdd.id), '_NET_WM_STATE']), /_NET_WM_STATE_ABOVE/);
    xdotool('key', 'ctrl+alt+super+space');

    // Hidden and shown again, the main window stays where it was moved to.
    xdotool('windowmove', '--sync', String(mappedWindow(pid, 1200, 800).id), '80', '60');
    xdotool('key', 'ctrl+alt+super+t');
    await waitFor('the main window to hide', () => !isMapped(pid, 1200, 800));
    // The program took the second press before the shortcut that hid the main window.
    assert.ok(isMapped(pid, 500, 220), 'pressing again keeps it shown');
    xdotool('key', 'ctrl+alt+super+t');
    const main = await waitFor('the main window', () => mappedWindow(pid, 1200, 800));
    assert.deepEqual([main.x, main.y], [80, 60]);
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
    xdotool('key', 'ctrl+alt+super+t');
    // The program takes the click on its own icon only after the key and
    // long after its start: once the tray window is up, the key has done
    // whatever it does, and the start has said all it says.
    clickIcon(trayIcons(pid)[1], 1);
    await waitFor('the tray window', () => mappedWindow(pid, 320, 400));
    await pipesRead();
    assert.equal(program.stderr.split('Failed to setup global shortcuts: ').length - 1, 1, program.stderr);
    assert.match(program.stderr, /Failed to setup global shortcuts: .*Space.* another program/);
    assert.ok(isMapped(pid, 1200, 800), 'Control+Alt+Super+T was never registered');
  } finally {
    await stop(program);
    holder.child.stdin.end();
    await stop(holder);
  }
});

test('a client that trickles into the instance socket freezes no window and is dropped', async () => {
  const env = privateRuntime();
  const program = await startProgram(env);
  const pid = program.child.pid;
  const socket = join(env.XDG_RUNTIME_DIR, 'zorvik', 'instance.sock');
  const slow = connect(socket);
  slow.on('error', () => {});
  const closed = new Promise((resolve) => slow.on('close', () => resolve(Date.now())));
  let trickle;
  try {
    await new Promise((resolve) => slow.on('connect', resolve));
    // One byte of the magic line every 300 ms: a reader that waited for each
    // would hold the main loop for the whole line.
    let sent = 0;
    trickle = setInterval(() => slow.write('ZORVIK-LAUNCH/1\n'[sent++ % 16]), 300);
    await waitFor('the program to take the slow connection', () => holdsLaunchConnection(pid, socket));
    xdotool('key', 'ctrl+alt+super+t');
    await waitFor('the main window to hide', () => !isMapped(pid, 1200, 800));
    const hidden = Date.now();
    const second = start(BINARY, [], env);
    assert.deepEqual(await second.exited, { code: 0, signal: null }, 'a normal launch is still taken');
    await waitFor('the main window again', () => isMapped(pid, 1200, 800));

    const dropped = await closed;
    assert.ok(hidden < dropped, 'the window answered while the slow client was connected');
    await waitFor('the drop on standard error', () => program.stderr.includes('dropped a launch that sent no whole message'));
  } finally {
    clearInterval(trickle);
    slow.destroy();
    await stop(program);
  }
});

// The processes below `pid`, however deep (its web processes among them).
const descendants = (pid) => childPids(pid).flatMap((child) => [child, ...descendants(child)]);

// Until the program is quiet: neither it nor its web processes have used
// processor time, opened or closed a descriptor or started a thread for a
// second. Drawn pages do not yet say that the engine has made every thread it
// makes at start, and with no descriptor to spare anything still being set up
// would fail (GLib ends a program that cannot make a new main context's
// wakeup pipe).
async function settled(pid) {
  const state = () => {
    try {
      const tree = [pid, ...descendants(pid)];
      const cpu = tree.reduce((sum, p) => sum + cpuSeconds(p), 0).toFixed(2);
      return `${tree.join()} ${cpu} ${readdirSync(`/proc/${pid}/fd`).length} ${readdirSync(`/proc/${pid}/task`).length}`;
    } catch {
      return `a process ended while read, ${Date.now()}`;
    }
  };
  let last = state();
  let since = Date.now();
  await waitFor('the program and its pages to settle', () => {
    const now = state();
    if (now !== last) [last, since] = [now, Date.now()];
    return Date.now() - since >= 1000;
  }, 120000);
}

// The soft limit on open files of a process, and a new one for it.
const fileLimit = (pid) => run('prlimit', ['--pid', String(pid), '--nofile', '--raw', '--noheadings', '--output=SOFT']).trim();
const setFileLimit = (pid, soft) => run('prlimit', ['--pid', String(pid), `--nofile=${soft}:`]);

// How long a program out of file descriptors is watched for a second report
// and for a main loop that spins. It is a fixed span because nothing the
// program does marks its later tries at the socket: three of its pauses
// between tries (500 ms), within which a program that said it at every try
// would have said it again, and one that watched the socket all the time
// would have used more processor time than the check allows. On a busy
// machine the span proves less; it never fails a sound program.
const OUT_OF_DESCRIPTORS_WINDOW_MS = 1500;

test('out of file descriptors the instance socket is left alone a while, said once, and taken again', async () => {
  const env = privateRuntime();
  const program = await startProgram(env);
  const pid = program.child.pid;
  const socket = join(env.XDG_RUNTIME_DIR, 'zorvik', 'instance.sock');
  const saved = fileLimit(pid);
  const knocking = [];
  try {
    // The program's start is over first: until both pages have drawn, WebKit
    // still makes threads, and GLib ends a program that gets no descriptor
    // for a new thread's main context. The tray window's page loads once the
    // main window has drawn, and draws when the window shows.
    await drawnArea(mappedWindow(pid, 1200, 800), 'the main window');
    const [, own] = trayIcons(pid);
    clickIcon(own, 1);
    await drawnArea(await waitFor('the tray window', () => mappedWindow(pid, 320, 400)), 'the tray window');
    clickIcon(own, 1);
    await waitFor('the tray window to hide', () => !isMapped(pid, 320, 400));
    await settled(pid);
    // No descriptor left: the next one would go to the lowest free number.
    const open = new Set(readdirSync(`/proc/${pid}/fd`).map(Number));
    let lowestFree = 0;
    while (open.has(lowestFree)) lowestFree += 1;
    setFileLimit(pid, lowestFree);
    const before = cpuSeconds(pid);
    for (let i = 0; i < 3; i += 1) {
      const client = connect(socket);
      client.on('error', () => {});
      knocking.push(client);
    }
    const said = 'no launch to accept: Too many open files';
    await waitFor('the report', () => program.stderr.includes(said));
    // A loop that kept watching the socket would say it again at every turn.
    await sleep(OUT_OF_DESCRIPTORS_WINDOW_MS);
    assert.equal(program.stderr.split(said).length - 1, 1, program.stderr.slice(0, 2000));
    assert.ok(program.stderr.includes(`${said}; later launches wait until file descriptors are free`));
    assert.ok(cpuSeconds(pid) - before < 1, 'the main loop does not spin');

    setFileLimit(pid, saved);
    xdotool('key', 'ctrl+alt+super+t');
    await waitFor('the main window to hide', () => !isMapped(pid, 1200, 800));
    const second = start(BINARY, [], env);
    assert.deepEqual(await second.exited, { code: 0, signal: null }, 'a launch is taken again');
    await waitFor('the main window again', () => isMapped(pid, 1200, 800));
  } finally {
    for (const client of knocking) client.destroy();
    try {
      setFileLimit(pid, saved);
    } catch {
      // The program has ended.
    }
    await stop(program);
  }
});

// Whether ImageMagick's window of the red image is on the screen.
const redWindowShown = () => {
  try {
    return xdotool('search', '--onlyvisible', '--name', '^ImageMagick: red$').trim() !== '';
  } catch {
    return false; // none found
  }
};

// The share of red in a screen area, saved as `name` (captureArea).
function redShare(area, name) {
  return Number(run('convert', [captureArea(area, name), '-fuzz', '10%', '-fill', 'black', '+opaque', 'red', '-fill', 'white', '-opaque', 'red',
    '-colorspace', 'Gray', '-format', '%[fx:mean]', 'info:']));
}

test('without a compositor a window that another uncovers shows nothing of the other while it is busy', async () => {
  const program = await startProgram();
  const pid = program.child.pid;
  try {
    assert.doesNotMatch(run('xprop', ['-root']), /_NET_WM_CM_S0/, 'no compositing manager runs');
    const [, own] = trayIcons(pid);
    const windows = [
      ['quick-add', [500, 220], () => xdotool('key', 'ctrl+alt+super+space')],
      ['tray', [320, 400], () => clickIcon(own, 1)],
    ];
    for (const [label, size, show] of windows) {
      show();
      const window = await waitFor(`the ${label} window`, () => mappedWindow(pid, ...size));
      await drawnArea(window, `the ${label} window`);
      // While the program draws nothing, a red window comes over part of
      // this one and goes again; until the program draws the uncovered area,
      // the server shows there whatever the window asked it to.
      process.kill(pid, 'SIGSTOP');
      let cover;
      try {
        const area = { x: window.x + 20, y: window.y + 20, width: 200, height: 100 };
        cover = start('display', ['-size', `${area.width}x${area.height}`, '-geometry', `+${area.x}+${area.y}`, 'xc:red']);
        await waitFor('the red window', () => redShare(area, `uncovered-${label}-covered`) > 0.9);
        await stop(cover);
        cover = null;
        // The X server fills what the red window uncovers as it destroys it.
        await waitFor('the red window to go', () => !redWindowShown());
        assert.equal(redShare(window, `uncovered-${label}`), 0, `the ${label} window shows pieces of the window that covered it`);
      } finally {
        if (cover) await stop(cover);
        process.kill(pid, 'SIGCONT');
      }
    }
  } finally {
    await stop(program);
  }
});
