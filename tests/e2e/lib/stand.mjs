// The test stand of the end-to-end roads: the emulator on loopback, the
// desktop program under WebKitWebDriver with --automation, a stand-in for the
// system opener that plays the browser's part in the sign-in, and helpers to
// reach each window's page. Run on a private display (tests/desktop/with_display.sh).
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createServer } from 'node:net';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { newSession } from './webdriver.mjs';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
export const ARTIFACTS = join(ROOT, 'artifacts', 'screenshots', 'e2e');
// The development profile's services all live on this one origin; a
// development program started with ZORVIK_EMULATOR_ORIGIN talks to that
// origin instead, so each stand runs its emulator on a free port of its own.
const PROFILE_ORIGIN = 'http://127.0.0.1:8787';
export const EMULATOR_ORIGIN_VARIABLE = 'ZORVIK_EMULATOR_ORIGIN';
export const MAIN_PAGE = 'zorvik-app://localhost/index.html';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The process ids of a process's children, from every one of its threads.
export function childPids(pid) {
  return readdirSync(`/proc/${pid}/task`).flatMap((task) =>
    readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').split(' ').filter(Boolean).map(Number),
  );
}

// Polls `probe` until it answers something truthy; pages start slowly on a busy machine.
export async function waitFor(what, probe, limitMs = 60000) {
  const deadline = Date.now() + limitMs;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await sleep(200);
  }
}

export async function freePort() {
  const server = createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

// Throws, with the reason, when the roads cannot run with this program: a
// road that cannot run fails rather than pass unseen.
export function checkProgram(binary) {
  if (!binary) throw new Error('ZORVIK_BINARY does not name the desktop program');
  let image;
  try {
    image = readFileSync(binary);
  } catch {
    throw new Error(`the desktop program ${binary} is not built (make build-e2e)`);
  }
  if (!image.includes(PROFILE_ORIGIN)) {
    throw new Error(`${binary} is not a development-profile build, so its page would not talk to the emulator`);
  }
}

export async function startEmulator(seed, port = 0) {
  const dir = mkdtempSync(join(tmpdir(), 'zorvik-e2e-seed-'));
  const seedFile = join(dir, 'seed.json');
  writeFileSync(seedFile, JSON.stringify(seed));
  const child = spawn(process.execPath, [join(ROOT, 'emulator/bin/emulator.mjs'), '--port', String(port), '--seed', seedFile], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const origin = await new Promise((resolveOrigin, rejectOrigin) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const line = text.split('\n')[0];
      if (text.includes('\n')) resolveOrigin(line.trim());
    });
    child.once('exit', (code) => rejectOrigin(new Error(`the emulator ended with ${code}`)));
  });
  child.stdout.resume();
  const control = async (method, path, body) => {
    const answer = await fetch(`${origin}/__control/${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!answer.ok) throw new Error(`emulator control ${method} ${path}: ${answer.status}`);
    return answer.status === 204 ? null : answer.json();
  };
  return {
    origin,
    control,
    state: () => control('GET', 'state'),
    requests: () => control('GET', 'requests'),
    async close() {
      // A Ctrl+C in the terminal may have ended it already.
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await once(child, 'exit').catch(() => {});
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A stand-in for xdg-open on PATH, in the user's browser's place: for a URL
// that starts with `browse` it asks the emulator for the page, follows its
// redirect or refresh by hand, and hands a zorvik:// destination to the
// program by a second launch, as the desktop's URL-scheme handler would. Any
// other URL goes to `passOn` (the system's own opener, as a command and its
// first arguments), when given, and the stand-in ends as that opener ends, so
// that the program hears of its failure; without one the URL counts as
// opened. With a `log`, it records each URL, the
// destination and the second launch's result there (tokens included: the log
// is the roads' own); without one it records nothing.
export function writeOpenerStandIn(dir, binary, { browse = 'http://127.0.0.1:', passOn = null, log = join(dir, 'opened.txt') } = {}) {
  const script = join(dir, 'xdg-open');
  writeFileSync(
    script,
    `#!${process.execPath}
const { appendFileSync } = require('node:fs');
const { spawn, spawnSync } = require('node:child_process');
const { binary, browse, passOn, log } = ${JSON.stringify({ binary, browse, passOn, log })};
const url = process.argv[2] ?? '';
const note = (text) => (log ? appendFileSync(log, text + '\\n') : undefined);
note(url);
(async () => {
  if (!url.startsWith(browse)) {
    if (!passOn) return;
    const opener = spawn(passOn[0], [...passOn.slice(1), url], { stdio: 'inherit' });
    opener.on('error', () => process.exit(3));
    opener.on('exit', (code, signal) => process.exit(code ?? 128 + (require('node:os').constants.signals[signal] ?? 0)));
    return;
  }
  const answer = await fetch(url, { redirect: 'manual' });
  // The sign-in page leads on by a redirect or by a refresh to its link.
  const page = await answer.text();
  const link = /http-equiv="refresh" content="0;url=([^"]+)"/.exec(page)?.[1] ?? '';
  const next = answer.headers.get('location') ?? link.replace(/&(amp|#38);/g, '&');
  note(next);
  if (!next.startsWith('zorvik://')) return;
  const launch = spawnSync(binary, [next], { encoding: 'utf8', timeout: 120000 });
  note('second launch: ' + launch.status + ' ' + (launch.stderr || '').replace(/\\n/g, ' '));
})();
`,
  );
  chmodSync(script, 0o755);
  return log;
}

// The program under WebKitWebDriver, with the opener stand-in first on its PATH,
// talking to `emulator` (a startEmulator answer). `args` follow --automation,
// as the system's own arguments would (a URL). With `via`, the driver starts
// that launcher instead, with the program and its arguments as its own.
// `opener` changes the stand-in's options (writeOpenerStandIn); `env` sets
// variables of the driver's environment, and removes those it sets to undefined.
export async function startProgram(binary, { args = [], emulator, via, opener = {}, env = {} } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'zorvik-e2e-'));
  const bin = join(dir, 'bin');
  mkdirSync(bin);
  const openedLog = writeOpenerStandIn(bin, binary, { log: join(bin, 'opened.txt'), ...opener });
  // The program holds its one-instance lock and socket in XDG_RUNTIME_DIR: a
  // runtime folder and HOME of its own keep it apart from any other program
  // on the machine, and the second launch of the sign-in inherits them.
  const runtime = join(dir, 'runtime');
  const home = join(dir, 'home');
  mkdirSync(runtime, { mode: 0o700 });
  mkdirSync(home);
  const port = await freePort();
  // A process group of its own, so that closing the stand ends the program
  // that the driver started as well.
  const driverEnv = {
    ...process.env,
    PATH: `${bin}:${process.env.PATH}`,
    XDG_RUNTIME_DIR: runtime,
    HOME: home,
    ...(emulator ? { [EMULATOR_ORIGIN_VARIABLE]: emulator.origin } : {}),
    ...env,
  };
  for (const [name, value] of Object.entries(driverEnv)) if (value === undefined) delete driverEnv[name];
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    stdio: ['ignore', 'ignore', 'pipe'],
    env: driverEnv,
    detached: true,
  });
  const driverExited = once(driverProcess, 'exit').catch(() => {});
  const signalGroup = (name) => {
    try {
      process.kill(-driverProcess.pid, name);
    } catch {
      // Already gone.
    }
  };
  let driverErrors = '';
  driverProcess.stderr.on('data', (chunk) => {
    driverErrors += chunk;
  });
  const base = `http://127.0.0.1:${port}`;
  let session;
  try {
    await waitFor('WebKitWebDriver', async () => (await fetch(`${base}/status`)).ok, 120000);
    session = await newSession(base, {
      browserName: 'zorvik',
      'webkitgtk:browserOptions': via
        ? { binary: via, args: [binary, '--automation', ...args] }
        : { binary, args: ['--automation', ...args] },
    });
    // A script waits on a page, which a busy machine can keep for long; the
    // limit only catches a page that never answers.
    await session.setScriptTimeout(120000);
  } catch (error) {
    signalGroup('SIGKILL');
    await driverExited;
    rmSync(dir, { recursive: true, force: true });
    throw new Error(`${error.message}; the driver said: ${driverErrors.slice(-1500)}`);
  }

  const stand = {
    session,
    driverPid: driverProcess.pid,
    home,
    opened: () => {
      try {
        return readFileSync(openedLog, 'utf8').split('\n').filter(Boolean);
      } catch {
        return [];
      }
    },
    programErrors: () => driverErrors,
    // What a later launch of the program needs to reach this one.
    launchEnv: { XDG_RUNTIME_DIR: runtime, HOME: home },
    // The program's process id: WebKitWebDriver starts it as its child.
    programPid() {
      return childPids(driverProcess.pid).find((pid) => readFileSync(`/proc/${pid}/cmdline`, 'utf8').startsWith(binary));
    },
    // Makes the page of the window with this address current; answers whether it exists.
    async page(address) {
      for (const handle of await session.handles()) {
        await session.switchTo(handle);
        if ((await session.url()) === address) return true;
      }
      return false;
    },
    async waitForPage(address, limitMs = 60000) {
      await waitFor(`the page ${address}`, () => stand.page(address), limitMs);
    },
    // Calls a command through the current page's script interface.
    invoke(cmd, args = {}) {
      return session.executeAsync(
        `const [cmd, args, done] = arguments;
         window.__ZORVIK__.invoke(cmd, args).then((value) => done({ ok: value }), (error) => done({ err: String(error) }));`,
        cmd,
        args,
      );
    },
    text: () => session.execute('return document.body ? document.body.innerText : "";'),
    async clickButton(label) {
      const clicked = await session.execute(
        `const want = arguments[0];
         const button = [...document.querySelectorAll('button')].find((b) => b.innerText.trim() === want || b.getAttribute('aria-label') === want);
         if (!button) return false;
         button.click();
         return true;`,
        label,
      );
      if (!clicked) throw new Error(`no button "${label}" on ${await session.url()}`);
    },
    async screenshot(name) {
      mkdirSync(ARTIFACTS, { recursive: true });
      // Without a GPU the program has WebKit paint its pages without
      // compositing, and then WebKitWebDriver's screenshot waits for the page's
      // next paint, which an idle page never makes. An empty element added and
      // removed a few times gives it paints that change no pixel; they start a
      // moment later, so that a screenshot that does not wait is taken first.
      await session.execute(`const pixel = document.createElement('div');
        pixel.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none';
        let n = 0;
        setTimeout(function toggle() {
          if (n++ % 2) pixel.remove();
          else document.documentElement.appendChild(pixel);
          if (n < 40) setTimeout(toggle, 50);
          else pixel.remove();
        }, 300);`);
      writeFileSync(join(ARTIFACTS, `${name}.png`), await session.screenshot());
    },
    async close() {
      await session.quit().catch(() => {});
      signalGroup('SIGTERM');
      await Promise.race([driverExited, sleep(5000)]);
      signalGroup('SIGKILL');
      await driverExited;
      rmSync(dir, { recursive: true, force: true });
    },
  };
  return stand;
}

// Signs the program in as the sign-in callback would leave it, without the
// browser: the emulator issues a token pair, the current page stores the
// record, and every open window's page reloads so that it reads the record at
// start, as each window takes the callback itself. The current page stays
// current. Answers the stored record; throws when the program refuses it.
export async function signInByRecord(stand, emulator, user) {
  const pair = await emulator.control('POST', 'tokens');
  const record = {
    accessToken: pair.access_token,
    refreshToken: pair.refresh_token,
    expiresAt: Date.now() + pair.expires_in * 1000,
    user: { email: user.email, name: user.name, picture: user.picture ?? null },
    isDemoMode: false,
  };
  const stored = await stand.invoke('auth_set', { auth: record });
  if (stored.err) throw new Error(`the program refused the sign-in record: ${stored.err}`);
  const current = await stand.session.cmd('GET', '/window');
  for (const handle of await stand.session.handles()) {
    await stand.session.switchTo(handle);
    await stand.session.cmd('POST', '/refresh', {});
  }
  await stand.session.switchTo(current);
  return record;
}

// Today as the page's calendar sees it, for due dates of seeded tasks.
export function isoDay(offsetDays = 0) {
  const d = new Date();
  d.setDate(d.getDate() + offsetDays);
  const pad = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}
