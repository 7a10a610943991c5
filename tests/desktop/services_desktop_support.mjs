// Helpers for the desktop tests of the system services: starting the program,
// reading the X server with xwininfo and xdotool, and a minimal WebDriver
// client for WebKitWebDriver. Every process started here is ended by stop().
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, chmodSync, readFileSync, existsSync } from 'node:fs';
import { once } from 'node:events';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { childPids } from '../e2e/lib/stand.mjs';

export const BINARY = process.env.ZORVIK_BINARY;
export const GRAB_KEY = process.env.ZORVIK_GRAB_KEY;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The limit only catches a hang: a busy machine may take many seconds to map a
// window or answer a script.
export async function waitFor(what, check, timeout = 60000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// Lets Node read the pipes of the started processes: what a process wrote
// before a moment the test has seen is in `stdout` and `stderr` afterwards.
// The second turn of the event loop polls the pipes after the moment even when
// the first began polling before it.
export async function pipesRead() {
  for (let turn = 0; turn < 2; turn += 1) await new Promise((resolve) => setImmediate(resolve));
}

export function run(program, args, options = {}) {
  return execFileSync(program, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], ...options });
}

export const xdotool = (...args) => run('xdotool', args);

// A runtime folder and HOME of one program's own. The program holds its
// one-instance lock and socket in XDG_RUNTIME_DIR, so programs started side by
// side, or one after another that has not ended yet, never meet there; a later
// launch meant for that program must be given the same folders. They lie in
// the display wrapper's runtime folder, which the wrapper removes at the end.
export function privateRuntime() {
  const dir = mkdtempSync(join(process.env.XDG_RUNTIME_DIR ?? tmpdir(), 'program-'));
  const env = { XDG_RUNTIME_DIR: join(dir, 'runtime'), HOME: join(dir, 'home') };
  mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
  mkdirSync(env.HOME);
  return env;
}

// A started process with its standard error collected.
// With `group`, the process leads a process group of its own, and stop() ends
// the whole group: a driver's browser must not outlive the driver (it would
// also hold the collected pipes open).
export function start(program, args = [], env = {}, { group = false } = {}) {
  const child = spawn(program, args, { env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'pipe'], detached: group });
  const started = { child, group, stdout: '', stderr: '' };
  child.stdout.on('data', (data) => (started.stdout += data));
  child.stderr.on('data', (data) => (started.stderr += data));
  started.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return started;
}

export async function stop(started) {
  const signal = (name) => {
    try {
      if (started.group) process.kill(-started.child.pid, name);
      else started.child.kill(name);
    } catch {
      // Already gone.
    }
  };
  if (started.group || (started.child.exitCode === null && started.child.signalCode === null)) signal('SIGTERM');
  const ended = await Promise.race([started.exited, sleep(5000).then(() => null)]);
  if (!ended || started.group) {
    signal('SIGKILL');
    await started.exited;
  }
}

// The windows of a process: id, size and whether they are mapped.
export function windowsOf(pid) {
  let ids = [];
  try {
    ids = xdotool('search', '--pid', String(pid)).split('\n').filter(Boolean);
  } catch {
    return [];
  }
  return ids.flatMap((id) => {
    let info;
    try {
      info = run('xwininfo', ['-id', id]);
    } catch {
      return []; // gone meanwhile
    }
    const number = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
    return [{
      id: Number(id),
      x: number('Absolute upper-left X'),
      y: number('Absolute upper-left Y'),
      width: number('Width'),
      height: number('Height'),
      mapped: /Map State: IsViewable/.test(info),
      name: (() => {
        try {
          return xdotool('getwindowname', id).trim();
        } catch {
          return '';
        }
      })(),
    }];
  });
}

export const mappedWindow = (pid, width, height) =>
  windowsOf(pid).find((w) => w.mapped && w.width === width && w.height === height);

// The icons that the tray host embedded for the program, oldest first: X
// window ids grow in creation order, so the configured icon, made while the
// application is built, comes before the setup hook's own. An embedded icon
// is a small mapped window of the program whose parent is the host's.
// The tray icon's menu once it is mapped: keys pressed before then would go
// to whatever window has the keyboard.
export const trayMenu = (pid) => windowsOf(pid).find((w) => w.mapped && w.width > 60 && w.height > 30 && w.height < 120);

export function trayIcons(pid) {
  return windowsOf(pid)
    .filter((w) => w.mapped && w.width >= 16 && w.width <= 64 && w.height <= 64)
    .filter((w) => !/Parent window id: 0x[0-9a-f]+ \(the root window\)/.test(run('xwininfo', ['-id', String(w.id), '-tree'])))
    .sort((a, b) => a.id - b.id);
}

export function clickIcon(icon, button) {
  xdotool('mousemove', String(icon.x + Math.floor(icon.width / 2)), String(icon.y + Math.floor(icon.height / 2)), 'click', String(button));
}

export const focusedWindow = () => Number(xdotool('getwindowfocus').trim());

// The colour of one pixel of a window as the X server shows it, as
// "rgb(r, g, b)": what is on screen, which a page's own WebDriver snapshot may
// show a frame late.
export function screenColour(windowId, x, y) {
  const text = run('import', ['-window', String(windowId), '-crop', `1x1+${x}+${y}`, '-depth', '8', 'txt:-']);
  const [, r, g, b] = /^0,0: \((\d+),(\d+),(\d+)/m.exec(text);
  return `rgb(${r}, ${g}, ${b})`;
}

// The pixels of a screen area as the X server shows them, three bytes each.
export function screenPixels({ x, y, width, height }) {
  return execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '+repage', '-depth', '8', 'rgb:-'], {
    stdio: ['ignore', 'pipe', 'pipe'],
    maxBuffer: 64 * 1024 * 1024,
  });
}

const oneColour = (pixels) => pixels.every((byte, i) => byte === pixels[i % 3]);

// Waits until a screen area shows what a window has drawn and holds it: more
// than one colour (no bare fill of the X server) and the same pixels in two
// captures one after the other. With `unlike` (pixels of the same area), also
// until at least `share` of the pixels differ from those. Answers the pixels.
export async function drawnArea(area, what, { unlike = null, share = 0 } = {}) {
  const changed = (pixels) => {
    let differ = 0;
    for (let i = 0; i < pixels.length; i += 3) {
      if (pixels[i] !== unlike[i] || pixels[i + 1] !== unlike[i + 1] || pixels[i + 2] !== unlike[i + 2]) differ += 1;
    }
    return differ >= share * (pixels.length / 3);
  };
  let last = null;
  return waitFor(`${what} to be drawn`, () => {
    const pixels = screenPixels(area);
    const still = last !== null && pixels.equals(last);
    last = pixels;
    return still && !oneColour(pixels) && (!unlike || changed(pixels)) && pixels;
  });
}

// Starts watching for the next mapped window of this size with `tool`
// (x11_first_frame, built with the program), and answers its first pixels (RGB
// bytes) as the X server shows them at the map, once `show` has made it appear.
export async function firstFrame(tool, [width, height], show) {
  const watcher = spawn(tool, [String(width), String(height)], { stdio: ['ignore', 'pipe', 'pipe'] });
  const chunks = [];
  watcher.stdout.on('data', (chunk) => chunks.push(chunk));
  await new Promise((resolve) => watcher.stderr.once('data', resolve));
  await show();
  // The limit only catches a window that never maps.
  const limit = setTimeout(() => watcher.kill(), 120000);
  const [code] = await once(watcher, 'exit');
  clearTimeout(limit);
  if (code !== 0) throw new Error(`the first frame of a ${width} x ${height} window was not read`);
  const image = Buffer.concat(chunks);
  // "P6\n<w> <h>\n255\n" and then the pixels.
  let offset = 0;
  for (let lines = 0; lines < 3; offset += 1) if (image[offset] === 0x0a) lines += 1;
  return image.subarray(offset);
}

// The share of the pixels that are not `colour`.
export function otherThan(pixels, [r, g, b]) {
  let other = 0;
  for (let i = 0; i < pixels.length; i += 3) if (pixels[i] !== r || pixels[i + 1] !== g || pixels[i + 2] !== b) other += 1;
  return other / (pixels.length / 3);
}

// A stand-in for xdg-open on PATH: records its arguments, one per line, into
// `log` and exits with the status written in `status` (0 when absent).
export function openerStandIn() {
  const dir = mkdtempSync(join(tmpdir(), 'zorvik-opener-'));
  const log = join(dir, 'log');
  const status = join(dir, 'status');
  writeFileSync(
    join(dir, 'xdg-open'),
    `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a"; done >> '${log}'\n` +
      `[ -f '${status}' ] && exit "$(cat '${status}')"\nexit 0\n`,
  );
  chmodSync(join(dir, 'xdg-open'), 0o755);
  return {
    path: `${dir}:${process.env.PATH}`,
    calls: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
    failWith: (code) => writeFileSync(status, String(code)),
  };
}

async function freePort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// WebKitWebDriver with one session on the program, started with --automation
// in folders of its own (`env` of the answer, for later launches meant for it).
export async function webDriverSession(env = {}) {
  const port = await freePort();
  const programEnv = { ...privateRuntime(), ...env };
  const driver = start('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], programEnv, { group: true });
  const base = `http://127.0.0.1:${port}`;
  await waitFor('WebKitWebDriver', async () => {
    try {
      return (await fetch(`${base}/status`)).ok;
    } catch {
      return false;
    }
  });
  const call = async (method, path, body) => {
    const response = await fetch(`${base}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  };
  const created = await call('POST', '/session', {
    capabilities: {
      alwaysMatch: { browserName: 'zorvik', 'webkitgtk:browserOptions': { binary: BINARY, args: ['--automation'] } },
    },
  });
  const session = `/session/${created.sessionId}`;
  const script = (source, args = []) => call('POST', `${session}/execute/async`, { script: source, args });
  return {
    driver,
    env: programEnv,
    handles: () => call('GET', `${session}/window/handles`),
    switchTo: (handle) => call('POST', `${session}/window`, { handle }),
    // Runs an async script in the current page once the shell's script
    // object is there; the script ends by calling its last argument.
    script: async (source, args = []) => {
      await waitFor('the page script', () =>
        script('arguments[0](typeof window.__ZORVIK__ === "object")').catch(() => false));
      return script(source, args);
    },
    end: async () => {
      try {
        await call('DELETE', session);
      } catch {
        // The program may have ended already.
      }
      await stop(driver);
    },
  };
}

// Saves a screen area as artifacts/screenshots/desktop/<name>.png and answers
// the file, to measure and to look at.
export function captureArea({ x, y, width, height }, name) {
  const dir = join(process.env.ZORVIK_SOURCE_DIR ?? '.', 'artifacts', 'screenshots', 'desktop');
  mkdirSync(dir, { recursive: true });
  const file = join(dir, `${name}.png`);
  run('import', ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '+repage', file]);
  return file;
}

// The program that WebKitWebDriver (process `driverPid`) started as its child.
export function programPid(driverPid) {
  return childPids(driverPid).find((pid) => readFileSync(`/proc/${pid}/cmdline`, 'utf8').startsWith(BINARY));
}

// Calls a command through the page's bridge; answers {ok} or {err}.
export const INVOKE = `const [cmd, args, done] = arguments;
window.__ZORVIK__.invoke(cmd, args).then((ok) => done({ ok: ok ?? null }), (err) => done({ err: String(err) }));`;
