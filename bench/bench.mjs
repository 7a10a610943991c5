// Benchmarks of the desktop program against a plain Chromium page that loads
// the same built web interface (the usual browser-based desktop shell).
// Run on a private display: `make bench` (or `make bench-short`, which only
// checks that every measurement runs). Prints a table of medians and one line
// per target with its figure and whether it holds, and beside the memory and
// the round trips the web engine's own floor for the same workload.
//   node bench/bench.mjs --program build-e2e/zorvik [--floor build-e2e/bench/engine_floor]
//                        --page DIR [--short] [--runs N]
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { brotliCompressSync, gzipSync } from 'node:zlib';
import { MAIN_PAGE, checkProgram, freePort, startEmulator, startProgram, waitFor } from '../tests/e2e/lib/stand.mjs';
import { ROUND_TRIPS, SYNC_SCRIPT, descendants, everyPageDrawn, makeCache, seedFor } from './workload.mjs';
import { newSession } from '../tests/e2e/lib/webdriver.mjs';

const args = process.argv.slice(2);
const option = (name) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
};
const short = args.includes('--short');
const runs = Number(option('--runs') ?? (short ? 1 : 5));
const program = option('--program');
const floor = option('--floor');
const pageDir = option('--page');
const chromium = process.env.ZORVIK_CHROMIUM ?? '/usr/bin/chromium';
const lists = short ? 2 : 50;
const tasksPerList = short ? 5 : 100;
const AUTH_CALLS = short ? 50 : 500;
const SET_CALLS = short ? 2 : 10;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// Proportional set size of a process's descendants (WebKit's and Chromium's
// helper processes included; a driver itself is not counted), in MiB.
function treeMemoryMiB(rootPid, { withRoot = false } = {}) {
  let kib = 0;
  for (const pid of [...(withRoot ? [rootPid] : []), ...descendants(rootPid)]) {
    try {
      const pss = /^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (pss) kib += Number(pss[1]);
    } catch {
      // ended meanwhile
    }
  }
  return kib / 1024;
}

// When a process started, in milliseconds since the epoch. The kernel keeps it
// in clock ticks since boot (10 ms apart); the time since boot comes from
// /proc/uptime, read beside the clock, since the boot time in /proc/stat is
// rounded down to a whole second.
const CLOCK_TICKS = Number(execFileSync('getconf', ['CLK_TCK']).toString());
function processStart(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const startedAfterBoot = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]) / CLOCK_TICKS;
  const now = Date.now();
  const sinceBoot = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  return now - (sinceBoot - startedAfterBoot) * 1000;
}

// The page's own timings, both from the start of the process that shows it
// (the program, or Chromium's browser process), not from the driver's: to
// its first script (the document parsed), and to the first frame that shows
// the sign-in view, which the page itself observes.
async function pageStartTimes(session, isPage) {
  await waitFor('the page', async () => {
    for (const h of await session.handles()) {
      await session.switchTo(h);
      if (isPage(await session.url())) return true;
    }
    return false;
  }, 90000);
  const painted = await session.executeAsync(`const done = arguments[0];
    const shown = () => !!document.body && document.body.innerText.includes('Sign in with Google');
    const now = () => performance.timeOrigin + performance.now();
    if (shown()) return done(now());
    new MutationObserver((changes, observer) => {
      if (!shown()) return;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => done(now())));
    }).observe(document, { subtree: true, childList: true, characterData: true });`);
  const firstScript = await session.execute(
    'const n = performance.getEntriesByType("navigation")[0]; return performance.timeOrigin + (n ? n.domInteractive : 0);',
  );
  return { firstScript, signInPaint: painted };
}

function fromStart(times, pid) {
  const t0 = processStart(pid);
  return { firstScript: times.firstScript - t0, signInPaint: times.signInPaint - t0 };
}

// Waits until every window's page (at least `count` of them) has drawn its
// view, then a little longer for the helper processes to settle. A page that
// never draws shows in the figures rather than ending the run.
async function allPagesDrawn(session, settleMs, count = 1) {
  await everyPageDrawn(session, count).catch(() => {});
  await new Promise((r) => setTimeout(r, settleMs));
}

async function measureSync(session, emulator, expectTasks) {
  const answer = await session.executeAsync(SYNC_SCRIPT, emulator.origin, 'bench-token');
  if (answer.error) throw new Error(`sync: ${answer.error}`);
  if (answer.tasks !== expectTasks) throw new Error(`sync read ${answer.tasks} tasks, not ${expectTasks}`);
  return answer.ms;
}

async function programRun(emulator) {
  const stand = await startProgram(program, { emulator });
  try {
    const times = await pageStartTimes(stand.session, (url) => url === MAIN_PAGE);
    const result = fromStart(times, stand.programPid());
    // The tray window's page loads once the main page has drawn. The round
    // trips wait for it, so that they measure the channel rather than a page
    // starting beside them, and so that the tray page, like the Chromium page,
    // holds none of the bench's made-up tasks when the memory is read.
    await allPagesDrawn(stand.session, 0, 2);
    await stand.waitForPage(MAIN_PAGE);
    // Round trips of the page's command channel.
    const trips = await stand.session.executeAsync(
      `const [cache, authCalls, setCalls, done] = arguments;
       (async () => {
         const invoke = window.__ZORVIK__.invoke;
         ${ROUND_TRIPS}
         const back = await invoke('cache_get', {});
         done({ auth, set, lists: back.taskLists.length });
       })().catch((e) => done({ error: String(e) }));`,
      makeCache(lists, tasksPerList),
      AUTH_CALLS,
      SET_CALLS,
    );
    if (trips.error) throw new Error(`command round trip: ${trips.error}`);
    if (trips.lists !== lists) throw new Error(`cache_get gave ${trips.lists} lists back, not ${lists}`);
    result.authGet = trips.auth;
    result.cacheSet = trips.set;
    result.sync = await measureSync(stand.session, emulator, lists * tasksPerList);
    // All four windows: preferences by its command, quick-add by its shortcut.
    await stand.invoke('open_preferences');
    spawn('xdotool', ['key', '--clearmodifiers', 'ctrl+alt+super+space'], { stdio: 'ignore' });
    const windows = await waitFor('the preferences and quick-add pages', async () => {
      const n = (await stand.session.handles()).length;
      return n >= 4 && n;
    }, 60000).catch(async () => (await stand.session.handles()).length);
    await allPagesDrawn(stand.session, short ? 500 : 2000);
    result.memory = treeMemoryMiB(stand.driverPid);
    result.windows = windows;
    return result;
  } finally {
    await stand.close();
  }
}

// The engine's floor: the same round trips and the same memory reading in a
// bare WebKitGTK program (bench/engine_floor.cpp) with the desktop program's
// engine set-up, four blank views and a handler that only reads each message.
async function floorRun() {
  const dir = mkdtempSync(join(tmpdir(), 'zorvik-floor-'));
  const script = join(dir, 'round-trips.js');
  // The cache arrives as text, as the program's page gets it from the driver:
  // a 1.27 MB object literal would cost the script's compilation far more.
  writeFileSync(script, `const cache = JSON.parse(${JSON.stringify(JSON.stringify(makeCache(lists, tasksPerList)))});
    const authCalls = ${AUTH_CALLS}, setCalls = ${SET_CALLS};
    const channel = window.webkit.messageHandlers.floor;
    const invoke = (cmd, args) => channel.postMessage(JSON.stringify({ secret: 'floor', cmd, args })).then(JSON.parse);
    ${ROUND_TRIPS}
    return JSON.stringify({ auth, set });`);
  const child = spawn(floor, ['--views', '4', '--script', script], { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = once(child, 'exit');
  try {
    const line = await Promise.race([
      once(createInterface({ input: child.stdout }), 'line').then(([l]) => l),
      exited.then(() => Promise.reject(new Error('the engine floor program ended early'))),
      new Promise((_, reject) => setTimeout(() => reject(new Error('the engine floor program took over 2 minutes')), 120000)),
    ]);
    const trips = JSON.parse(line);
    // As long as the program's reading waits after its round trips.
    await new Promise((r) => setTimeout(r, short ? 500 : 2500));
    return { authGet: trips.auth, cacheSet: trips.set, memory: treeMemoryMiB(child.pid, { withRoot: true }) };
  } finally {
    child.kill('SIGTERM');
    await exited.catch(() => {});
    rmSync(dir, { recursive: true, force: true });
  }
}

// Serves the built interface; its page policy lets the page reach the
// emulator as the development profile's policy lets the program's page.
function serveDir(dir, emulatorOrigin) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.png': 'image/png', '.json': 'application/json', '.woff2': 'font/woff2' };
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = join(dir, path === '/' ? 'index.html' : path);
    if (!file.startsWith(dir)) return response.writeHead(403).end();
    try {
      let body = readFileSync(file);
      if (extname(file) === '.html') body = body.toString().replace(/connect-src ([^;"]*)/, `connect-src $1 ${emulatorOrigin}`);
      response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  server.listen(0, '127.0.0.1');
  return server;
}

async function chromiumRun(emulator, pageOrigin) {
  const port = await freePort();
  const driver = spawn('chromedriver', [`--port=${port}`], { stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  try {
    await waitFor('chromedriver', async () => (await fetch(`${base}/status`)).ok, 120000);
    const session = await newSession(base, {
      browserName: 'chrome',
      'goog:chromeOptions': {
        binary: chromium,
        args: [`--app=${pageOrigin}/index.html`, '--no-first-run', '--no-default-browser-check', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-sandbox', '--window-size=1200,800'],
      },
    });
    try {
      await session.setScriptTimeout(60000);
      const times = await pageStartTimes(session, (url) => url.startsWith(pageOrigin)).catch(() => null);
      const browser = Number(execFileSync('pgrep', ['-o', '-P', String(driver.pid)]).toString().trim());
      const result = times ? fromStart(times, browser) : { firstScript: NaN, signInPaint: NaN };
      result.sync = await measureSync(session, emulator, lists * tasksPerList);
      result.memory = treeMemoryMiB(driver.pid);
      return result;
    } finally {
      await session.quit().catch(() => {});
    }
  } finally {
    driver.kill('SIGTERM');
    await once(driver, 'exit').catch(() => {});
  }
}

function pageSizes(dir) {
  let plain = 0;
  let brotli = 0;
  let gzip = 0;
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const file = join(d, name);
      if (statSync(file).isDirectory()) walk(file);
      else {
        const body = readFileSync(file);
        plain += body.length;
        brotli += brotliCompressSync(body).length;
        gzip += gzipSync(body, { level: 9 }).length;
      }
    }
  };
  walk(dir);
  return { plain, brotli, gzip };
}

const rows = [];
const row = (name, zorvik, chrome, unit, target) => rows.push({ name, zorvik, chrome, unit, target });
const fmt = (v, unit) => (v === undefined || Number.isNaN(v) ? 'n/a' : unit === 'KiB' ? (v / 1024).toFixed(1) : v.toFixed(unit === 'ms' && v < 10 ? 2 : 1));

// The program talks to this emulator on its free port; a program that
// cannot be measured fails the run.
checkProgram(program);
const emulator = await startEmulator(seedFor(lists, tasksPerList));
const notes = [];
try {
  if (pageDir) {
    const sizes = pageSizes(pageDir);
    row('web interface, plain', sizes.plain, undefined, 'KiB');
    row('web interface, Brotli (as embedded)', sizes.brotli, undefined, 'KiB', { most: 120 * 1024 });
    row('web interface, gzip -9', sizes.gzip, undefined, 'KiB');
  } else notes.push('no --page: sizes and the Chromium page left out');

  // One run of each in turn, so that a machine whose speed drifts over the
  // minutes of the bench moves all three alike rather than one of them.
  if (!floor) notes.push('no --floor: the engine floor left out');
  const server = pageDir ? serveDir(pageDir, emulator.origin) : undefined;
  if (server) await once(server, 'listening');
  const pageOrigin = server && `http://127.0.0.1:${server.address().port}`;
  const z = [];
  const f = [];
  const c = [];
  try {
    for (let i = 0; i < runs; i++) {
      z.push(await programRun(emulator));
      if (floor) f.push(await floorRun());
      if (server) c.push(await chromiumRun(emulator, pageOrigin));
    }
  } finally {
    server?.close();
  }
  const m = (set, key) => (set.length ? median(set.map((r) => r[key])) : undefined);
  row('start to first script of the main page', m(z, 'firstScript'), m(c, 'firstScript'), 'ms', { ratio: 0.75 });
  row('start to first paint of the sign-in view', m(z, 'signInPaint'), m(c, 'signInPaint'), 'ms', { ratio: 0.8 });
  row(`memory (PSS, all processes; ${m(z, 'windows') ?? '?'} windows / 1 page)`, m(z, 'memory'), m(c, 'memory'), 'MiB', { ratio: 0.6 });
  if (f.length) row('  engine floor: bare WebKitGTK, 4 blank views', m(f, 'memory'), m(c, 'memory'), 'MiB');
  row(`command round trip: auth_get, mean of ${AUTH_CALLS}`, m(z, 'authGet'), undefined, 'ms', { most: 0.25 });
  if (f.length) row('  engine floor: WebKit\'s channel, same message', m(f, 'authGet'), undefined, 'ms');
  row(`command round trip: cache_set ${lists}×${tasksPerList}, mean of ${SET_CALLS}`, m(z, 'cacheSet'), undefined, 'ms', { most: 25 });
  if (f.length) row('  engine floor: WebKit\'s channel, same message', m(f, 'cacheSet'), undefined, 'ms');
  // Its ratio on an idle machine before the engine settings and the per-route
  // loading; it must not get worse.
  row(`full sync of ${lists} lists × ${tasksPerList} tasks`, m(z, 'sync'), m(c, 'sync'), 'ms', { ratio: 0.95 });
} finally {
  await emulator.close();
}

const known = (v) => v !== undefined && !Number.isNaN(v);
const ratioOf = (r) => (known(r.zorvik) && known(r.chrome) ? r.zorvik / r.chrome : undefined);
const header = ['measure', 'unit', 'Zorvik', 'Chromium page', 'ratio'];
const lines = rows.map((r) => [r.name, r.unit, fmt(r.zorvik, r.unit), fmt(r.chrome, r.unit), known(ratioOf(r)) ? ratioOf(r).toFixed(2) : '']);
// One line per target: its figure and whether it holds in this run.
const targets = rows.filter((r) => r.target).map((r) => {
  const figure = r.target.ratio !== undefined ? ratioOf(r) : r.zorvik;
  const limit = r.target.ratio !== undefined ? `ratio ≤ ${r.target.ratio}` : `≤ ${fmt(r.target.most, r.unit)} ${r.unit}`;
  const shown = r.target.ratio !== undefined ? (known(figure) ? `ratio ${figure.toFixed(2)}` : 'n/a') : `${fmt(figure, r.unit)} ${r.unit}`;
  const verdict = !known(figure) ? 'not measured' : figure <= (r.target.ratio ?? r.target.most) ? 'holds' : 'does not hold';
  return `target: ${r.name}: ${shown} (${limit}): ${verdict}`;
});
const widths = header.map((h, i) => Math.max(h.length, ...lines.map((l) => l[i].length)));
const show = (cells) => `| ${cells.map((c, i) => c.padEnd(widths[i])).join(' | ')} |`;
console.log(`Medians of ${runs} run(s)${short ? ' (short mode: only checks that every measurement runs)' : ''}`);
console.log(show(header));
console.log(`|${widths.map((w) => '-'.repeat(w + 2)).join('|')}|`);
for (const l of lines) console.log(show(l));
for (const t of targets) console.log(t);
for (const n of notes) console.log(`note: ${n}`);
