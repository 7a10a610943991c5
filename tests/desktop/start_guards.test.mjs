// What the release program does at its start so that other local users get
// nothing from it: no sign-in token in a command line they can read, no
// inspector listening because of a variable in its environment, no core file,
// and no code loaded from a folder someone else could write. Runs under
// with_display.sh; ZORVIK_BINARY names the release program.
import assert from 'node:assert/strict';
import { chmodSync, chownSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, test } from 'node:test';

import { childPids } from '../e2e/lib/stand.mjs';
import { BINARY, mappedWindow, pipesRead, privateRuntime, start, stop, waitFor } from './services_desktop_support.mjs';

const TOKEN = 'r3fresh-t0ken-nobody-else-may-read';
const CALLBACK = `zorvik://oauth/callback?access_token=acc3ss-${TOKEN}&refresh_token=${TOKEN}&expires_in=3600`;
const NOBODY = 65534;
const isRoot = process.getuid() === 0;

const started = [];
after(async () => {
  for (const program of started) await stop(program);
});

function launch(args, env) {
  const program = start(BINARY, args, env);
  started.push(program);
  return program;
}

const readOr = (path, fallback) => {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return fallback;
  }
};

const mainWindow = (program) => mappedWindow(program.child.pid, 1200, 800);

const webProcesses = (pid) => childPids(pid).filter((child) => readOr(`/proc/${child}/comm`, '').startsWith('WebKitWebProces'));

// Reads the process's command line as often as the machine lets us, from the
// moment it was spawned until `done` says so; before the process has become
// the program (the fork of this one) its command line is this one's. Counts
// the reads that showed the token, before and after the first read that
// showed the program without it.
const window = (seen) =>
  `the token shown from ${seen.becameProgram?.toFixed(1)} ms after the spawn to ${seen.lastToken?.toFixed(1)} ms (${seen.tokenBefore} reads), then hidden (${seen.hidden} reads)`;

function watchCommandLine(pid, done) {
  const seen = { tokenBefore: 0, hidden: 0, tokenAfter: 0, becameProgram: null, lastToken: null };
  const began = performance.now();
  const deadline = Date.now() + 120000; // only a hang
  for (;;) {
    const line = readOr(`/proc/${pid}/cmdline`, null);
    if (line === null || line === '' || done()) return seen;
    if (Date.now() > deadline) throw new Error('the launch neither ended nor came up');
    if (!line.startsWith(`${BINARY}\0`)) continue;
    seen.becameProgram ??= performance.now() - began;
    if (line.includes(TOKEN)) {
      seen.lastToken = performance.now() - began;
      if (seen.hidden) seen.tokenAfter += 1;
      else seen.tokenBefore += 1;
    } else {
      seen.hidden += 1;
    }
  }
}

test('no command line shows the sign-in tokens once the program has started', async (t) => {
  const env = privateRuntime();
  // A first launch with a callback (the program had ended during a sign-in):
  // watched until it holds its one-instance folder, then while it starts up.
  const first = launch([CALLBACK], env);
  const early = watchCommandLine(first.child.pid, () => existsSync(join(env.XDG_RUNTIME_DIR, 'zorvik')));
  const later = { tokenAfter: 0 };
  await waitFor('the first launch to refuse its unsolicited callback', async () => {
    const line = readOr(`/proc/${first.child.pid}/cmdline`, '');
    if (line.includes(TOKEN)) later.tokenAfter += 1;
    await pipesRead();
    return /Refused a sign-in callback/.test(first.stderr) && mainWindow(first);
  });
  t.diagnostic(`first launch: ${window(early)}`);
  assert.ok(early.hidden > 0, 'the command line still showed the token once the program held its one-instance folder');
  assert.equal(early.tokenAfter + later.tokenAfter, 0, 'the token was in the first launch\'s command line after its start');
  assert.ok(readOr(`/proc/${first.child.pid}/cmdline`, '').startsWith(`${BINARY}\0`));
  assert.ok(!first.stderr.includes(TOKEN));

  // A second launch hands the callback over and ends; watched until it has.
  for (let round = 0; round < 3; round += 1) {
    const second = launch([CALLBACK], env);
    // An ended process that is not yet reaped shows an empty command line.
    const seen = watchCommandLine(second.child.pid, () => false);
    assert.deepEqual(await second.exited, { code: 0, signal: null });
    t.diagnostic(`second launch ${round + 1}: ${window(seen)}`);
    assert.equal(seen.tokenAfter, 0, 'the token was in the second launch\'s command line after its start');
    assert.ok(!second.stderr.includes(TOKEN));
  }
});

const refusesConnections = (port) =>
  new Promise((resolve) => {
    const socket = connect({ host: '127.0.0.1', port });
    socket.on('connect', () => {
      socket.destroy();
      resolve(false);
    });
    socket.on('error', () => resolve(true));
  });

// Ports that nothing listens on now: the kernel's own choice, let go again.
async function freePorts(count) {
  const { createServer } = await import('node:net');
  const servers = await Promise.all(Array.from({ length: count }, () => new Promise((resolve) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => resolve(server));
  })));
  const ports = servers.map((server) => server.address().port);
  await Promise.all(servers.map((server) => new Promise((resolve) => server.close(resolve))));
  return ports;
}

test('WebKit\'s inspector variables open no listener into a release program\'s pages', async () => {
  const [httpPort, inspectorPort] = await freePorts(2);
  const program = launch([], {
    ...privateRuntime(),
    WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${httpPort}`,
    WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
  });
  await waitFor('the main window and its web process', () => mainWindow(program) && webProcesses(program.child.pid).length > 0);
  assert.ok(await refusesConnections(httpPort), 'the HTTP inspector listens');
  assert.ok(await refusesConnections(inspectorPort), 'the remote inspector listens');
  const listening = readOr('/proc/net/tcp', '').split('\n')
    .filter((row) => row.trim().split(/\s+/)[3] === '0A')
    .map((row) => parseInt(row.trim().split(/\s+/)[1].split(':')[1], 16));
  assert.ok(!listening.includes(httpPort) && !listening.includes(inspectorPort), 'a port is listened on');
  // Nor does the web process inherit them.
  for (const pid of webProcesses(program.child.pid))
    assert.ok(!readOr(`/proc/${pid}/environ`, '').includes('WEBKIT_INSPECTOR'), 'the web process has an inspector variable');
  await stop(program);

  // Under WebDriver (--automation) the driver's own variable stays, and only that one.
  const [automatedHttpPort] = await freePorts(1);
  const automated = launch(['--automation'], { ...privateRuntime(), WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${automatedHttpPort}` });
  await waitFor('the main window and its web process', () => mainWindow(automated) && webProcesses(automated.child.pid).length > 0);
  assert.ok(await refusesConnections(automatedHttpPort), 'the HTTP inspector listens under --automation');
});

const coreLimit = (pid) => readOr(`/proc/${pid}/limits`, '').match(/^Max core file size\s+(\S+)\s+(\S+)/m)?.slice(1);

test('a release program leaves no core file: not dumpable, core limit 0 for it and its web process', { skip: !isRoot && 'needs root to start the program as another user' }, async () => {
  // The files in /proc/PID of a process that is not dumpable belong to root;
  // started as another user than root, the program shows that it is not.
  const scratch = mkdtempSync(join(tmpdir(), 'zorvik-core-'));
  try {
    for (const name of ['runtime', 'home']) mkdirSync(join(scratch, name), { mode: 0o700 });
    for (const path of [scratch, join(scratch, 'runtime'), join(scratch, 'home')]) chownSync(path, NOBODY, NOBODY);
    chmodSync(scratch, 0o755);
    const program = start('setpriv', [`--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups', BINARY], {
      HOME: join(scratch, 'home'), XDG_RUNTIME_DIR: join(scratch, 'runtime'), DBUS_SESSION_BUS_ADDRESS: 'disabled:',
      XDG_CONFIG_HOME: join(scratch, 'home'), XDG_CACHE_HOME: join(scratch, 'home'), XDG_DATA_HOME: join(scratch, 'home'),
    });
    started.push(program);
    await waitFor('the main window and its web process', () => mainWindow(program) && webProcesses(program.child.pid).length > 0);
    const pid = program.child.pid;
    assert.equal(readOr(`/proc/${pid}/status`, '').match(/^Uid:\s+(\d+)/m)[1], String(NOBODY));
    assert.equal(statSync(`/proc/${pid}/status`).uid, 0, 'the program is dumpable: its /proc files are its user\'s');
    assert.deepEqual(coreLimit(pid), ['0', '0']);
    for (const web of webProcesses(pid)) assert.deepEqual(coreLimit(web), ['0', '0'], 'the web process may write a core');
    await stop(program);
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});

// The program and its module copied into a folder of their own; `spoil`
// then makes that folder or one of its folders unsafe. Made inside the build
// folder, whose folders up to the root only their owners may write (the
// system's temporary folder is writable by every user).
function copyOfProgram() {
  const root = mkdtempSync(join(dirname(BINARY), 'module-folder-test-'));
  chmodSync(root, 0o755);
  mkdirSync(join(root, 'bin'), { mode: 0o755 });
  mkdirSync(join(root, 'bin', 'web-process'), { mode: 0o755 });
  copyFileSync(BINARY, join(root, 'bin', 'zorvik'));
  chmodSync(join(root, 'bin', 'zorvik'), 0o755);
  const module = join(dirname(BINARY), 'web-process', 'libzorvik-pages.so');
  copyFileSync(module, join(root, 'bin', 'web-process', 'libzorvik-pages.so'));
  // Another module beside it, which the web process must never load.
  copyFileSync(module, join(root, 'bin', 'web-process', 'evil.so'));
  return root;
}

const hasModule = existsSync(join(dirname(BINARY), 'web-process', 'libzorvik-pages.so'));

test('the web-process module is loaded from an exact copy, and only from folders no one else can write', { skip: !hasModule && 'this build has no web-process module' }, async (t) => {
  const trusted = copyOfProgram();
  try {
    const env = privateRuntime();
    const program = start(join(trusted, 'bin', 'zorvik'), [], env);
    started.push(program);
    await waitFor('the main window and its web process', () => mainWindow(program) && webProcesses(program.child.pid).length > 0);
    const maps = () => webProcesses(program.child.pid).map((pid) => readOr(`/proc/${pid}/maps`, '')).join('');
    await waitFor('the web process to map the module', () => maps().includes('/libzorvik-pages.so'));
    const mapped = [...new Set(maps().split('\n').filter((line) => line.includes('.so') && /zorvik|evil/.test(line))
      .map((line) => line.slice(line.indexOf('/'))))];
    assert.equal(mapped.length, 1, `one module of ours is mapped: ${mapped.join(', ')}`);
    assert.ok(mapped[0].startsWith(`${env.XDG_RUNTIME_DIR}/zorvik-pages-`), `the module is the program's own copy: ${mapped[0]}`);
    const folder = dirname(mapped[0]);
    assert.equal(statSync(folder).mode & 0o777, 0o700);
    assert.deepEqual(readdirSync(folder), ['libzorvik-pages.so']);
    await stop(program);
  } finally {
    rmSync(trusted, { recursive: true, force: true });
  }

  // A sticky folder of root's above it (as /tmp is) replaces none of ours.
  if (isRoot) {
    const sticky = copyOfProgram();
    try {
      chmodSync(sticky, 0o1777);
      const program = start(join(sticky, 'bin', 'zorvik'), [], privateRuntime());
      started.push(program);
      await waitFor('the web process to map the module under a sticky folder', () =>
        webProcesses(program.child.pid).some((pid) => readOr(`/proc/${pid}/maps`, '').includes('/libzorvik-pages.so')));
      await stop(program);
    } finally {
      rmSync(sticky, { recursive: true, force: true });
    }
  }

  const spoilt = [
    ['a module folder of another user', (root) => chownSync(join(root, 'bin', 'web-process'), NOBODY, NOBODY), /web-process belongs to another user/, isRoot],
    ['a module of another user', (root) => chownSync(join(root, 'bin', 'web-process', 'libzorvik-pages.so'), NOBODY, NOBODY), /libzorvik-pages\.so belongs to another user/, isRoot],
    ['a module folder its group may write', (root) => chmodSync(join(root, 'bin', 'web-process'), 0o775), /web-process is writable by its group/, true],
    ['a module folder every user may write', (root) => chmodSync(join(root, 'bin', 'web-process'), 0o1757), /web-process is writable by every user/, true],
    ['a folder above it that its group may write', (root) => chmodSync(root, 0o775), /module-folder-test-\w+ is writable by its group/, true],
    ['a folder above it of another user', (root) => chownSync(join(root, 'bin'), NOBODY, NOBODY), /bin belongs to another user/, isRoot],
  ];
  for (const [name, spoil, refusal, possible] of spoilt) {
    if (!possible) {
      t.diagnostic(`${name}: needs root`);
      continue;
    }
    const root = copyOfProgram();
    try {
      spoil(root);
      const env = privateRuntime();
      const program = start(join(root, 'bin', 'zorvik'), [], env);
      started.push(program);
      const ended = await program.exited;
      assert.deepEqual(ended, { code: 1, signal: null }, `${name}: the program went on`);
      assert.match(program.stderr, /^Refused to start the pages, so Zorvik ends: /m, name);
      assert.match(program.stderr, refusal, name);
      assert.deepEqual(readdirSync(env.XDG_RUNTIME_DIR).filter((entry) => entry.startsWith('zorvik-pages-')), [], name);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  }
});

// The development program keeps the inspector variables (its tests and
// developers use them), which shows that the check above would see a listener.
test('a development program still obeys the inspector variable', { skip: !existsSync(process.env.ZORVIK_DEVELOPMENT_BINARY ?? '') && 'no development program given' }, async () => {
  const [port] = await freePorts(1);
  const program = start(process.env.ZORVIK_DEVELOPMENT_BINARY, [], { ...privateRuntime(), WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` });
  started.push(program);
  await waitFor('the development program to listen', async () => !(await refusesConnections(port)));
  const page = await fetch(`http://127.0.0.1:${port}/`);
  assert.equal(page.status, 200);
});
