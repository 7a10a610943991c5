// Benchmarks of the desktop program against a plain Chromium app window that
// loads the same built web interface (the usual browser-based desktop shell).
// Run on a private display: `make bench` (or `make bench-short`, which only
// checks that every measurement runs). Each figure is taken the same way on
// both sides (docs/benchmarks.md, "Method"); the table gives the median of the
// per-run ratios with their minimum and maximum, the machine's load, and one
// line per target with whether it holds.
//   node bench/bench.mjs --program build-e2e/zorvik --preload build-e2e/bench/page_script_preload.so
//                        [--floor build-e2e/bench/engine_floor] --page DIR [--short] [--runs N] [--strict]
// With --strict it ends with status 1 when a target is missed.
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { cpus, tmpdir } from 'node:os';
import { extname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { brotliCompressSync, gzipSync } from 'node:zlib';
import { MAIN_PAGE, checkProgram, startEmulator, startProgram, waitFor } from '../tests/e2e/lib/stand.mjs';
import { launcherSetUp, startChromium } from './chromium.mjs';
import { feltRun } from './felt.mjs';
import { CHROMIUM_SHELL, OBSERVER } from './page_scripts.mjs';
import { LARGE_ACCOUNT, ROUND_TRIPS, descendants, everyPageDrawn, largeAccountSeed, makeCache, otherEngines, processesMemory, seedFor, untilEnded } from './workload.mjs';

const args = process.argv.slice(2);
const option = (name) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
};
const short = args.includes('--short');
const strict = args.includes('--strict');
const runs = Number(option('--runs') ?? (short ? 1 : 5));
const program = option('--program');
const preload = option('--preload');
const floor = option('--floor');
const pageDir = option('--page');
const lists = short ? 2 : 50;
const tasksPerList = short ? 5 : 100;
const AUTH_CALLS = short ? 50 : 500;
const SET_CALLS = short ? 2 : 10;
const SYNCS = short ? 1 : 3;
const SETTLE_MS = short ? 500 : 2000;
const USER = { email: 'bench@example.com', name: 'Bench User' };
// The program's windows and their sizes: main, the (hidden) tray window,
// quick-add and preferences, by their page's route.
const ROUTES = [['', 1200, 800], ['#/tray', 320, 400], ['#/quick-add', 500, 220], ['#/preferences', 600, 500]];
// The flags the bench gives Chromium beyond its launcher's: a fresh profile
// that asks nothing at its first start and reaches for no network, as the
// program's does not (the flags of the bench before it drove Chromium
// itself), and those that chromedriver added then and that do not concern
// its own automation or logging: Chromium did no more work then than now.
// --test-type keeps the unsupported-flag bar of --no-sandbox (needed as root)
// out of the window, as chromedriver's --test-type=webdriver did.
const CHROMIUM_FLAGS = ['--no-first-run', '--no-default-browser-check', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-sandbox',
  '--disable-client-side-phishing-detection', '--disable-default-apps', '--disable-hang-monitor', '--disable-popup-blocking', '--disable-prompt-on-repost',
  '--no-service-autorun', '--password-store=basic', '--test-type'];

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const figure = (v) => (typeof v === 'number' && !Number.isNaN(v) ? v.toFixed(1) : 'n/a');
const loadAverage = () => Number(readFileSync('/proc/loadavg', 'utf8').split(' ')[0]);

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

// Both sides' pages are read through the same expressions: `evaluate(page,
// expression)` answers the expression's value in that page, awaited when it
// is a promise. A side is { pages(), evaluate(page, expression) }.
const programSide = (session) => ({
  pages: () => session.handles(),
  async evaluate(handle, expression) {
    await session.switchTo(handle);
    const answer = await session.executeAsync(
      `const done = arguments[0];
       Promise.resolve().then(() => (${expression})).then((value) => done({ value }), (error) => done({ error: String(error) }));`,
    );
    if (answer.error) throw new Error(`in the page: ${answer.error}`);
    return answer.value;
  },
});
const chromiumSide = (browser) => ({
  pages: () => browser.pageSessions(),
  evaluate: (session, expression) => browser.evaluate(session, expression),
});

async function mainPage(side) {
  return waitFor('the main page', async () => {
    for (const page of await side.pages()) {
      const href = await side.evaluate(page, 'location.href').catch(() => '');
      if (/\/index\.html$/.test(href)) return page;
    }
    return false;
  }, 90000);
}

// The start figures of one run, from the start of the process that shows the
// page (the program, or Chromium's browser binary): to the main page's first
// script (its document parsed, from the page's navigation timing) and to the
// first frame that shows the sign-in view (from the observer). A run in which
// the observer did not start before the page's own script, or found the view
// already there, gives neither.
async function startFigures(side, page, pid) {
  const seen = await waitFor('the sign-in view', () => side.evaluate(page, `(() => {
    const bench = window.__ZORVIK_BENCH__;
    if (!bench) return { missing: true };
    if (!bench.early || bench.shownAtStart) return { late: true };
    const n = performance.getEntriesByType('navigation')[0];
    return bench.signInPaint && n && n.domInteractive ? { signInPaint: bench.signInPaint, firstScript: performance.timeOrigin + n.domInteractive } : null;
  })()`), 90000);
  if (seen.missing || seen.late) return { firstScript: NaN, signInPaint: NaN, dropped: seen.missing ? 'no observer' : 'observer late' };
  const t0 = processStart(pid);
  return { firstScript: seen.firstScript - t0, signInPaint: seen.signInPaint - t0 };
}

// Until every page is drawn and no page has a request in flight, twice in a
// row (a page that has just been answered may start its next request), and
// the main page shows the last of the synced lists.
async function allSettled(side, count, lastList) {
  let quiet = 0;
  await waitFor(`${count} pages drawn and synced`, async () => {
    const pages = await side.pages();
    if (pages.length < count) return false;
    let ok = true;
    for (const page of pages) {
      ok &&= await side.evaluate(page, `(() => {
        const root = document.getElementById('root');
        const bench = window.__ZORVIK_BENCH__;
        return document.readyState === 'complete' && !!root && root.children.length > 0 && !!bench && bench.idle()
          && (!/\\/index\\.html$/.test(location.href) || document.body.textContent.includes(${JSON.stringify(lastList)}));
      })()`);
    }
    quiet = ok ? quiet + 1 : 0;
    return quiet >= 2;
  }, 120000);
}

// The task store's own full sync in the main page, by the page's own timer,
// `SYNCS` times; the run's figure is their median.
async function fullSyncs(side, page) {
  const times = [];
  for (let i = 0; i < SYNCS; i++) times.push(await side.evaluate(page, 'window.__ZORVIK_BENCH__.fullSync()'));
  return median(times);
}

// The same full sync of the large account (measured, no target): the
// emulator holds it for these syncs, with the page's sign-in kept, and then
// the bench's own account again, which one more sync brings back to the page.
async function largeAccountSyncs(side, emulator, record) {
  const pair = { accessToken: record.accessToken, refreshToken: record.refreshToken };
  const restore = seedFor(lists, tasksPerList);
  await emulator.control('POST', 'reset', largeAccountSeed(pair));
  try {
    const page = await mainPage(side);
    // A sync that changes the selected list makes the page load that list too,
    // just after; each sync starts once the page has nothing in flight.
    const idle = () => waitFor('the main page idle', () => side.evaluate(page, 'window.__ZORVIK_BENCH__.idle()'), 60000);
    const times = [];
    for (let i = 0; i < SYNCS; i++) {
      await idle();
      times.push(await side.evaluate(page, 'window.__ZORVIK_BENCH__.fullSync()'));
    }
    await idle();
    const last = `Account list ${LARGE_ACCOUNT.lists - 1}`;
    const shown = await side.evaluate(page, `document.body.textContent.includes(${JSON.stringify(last)})`);
    if (!shown) throw new Error(`the large account's sync did not show "${last}"`);
    return median(times);
  } finally {
    await emulator.control('POST', 'reset', { ...restore, accessTokens: [...restore.accessTokens, pair.accessToken], refreshTokens: [pair.refreshToken] });
    const page = await mainPage(side);
    await waitFor('the main page idle', () => side.evaluate(page, 'window.__ZORVIK_BENCH__.idle()'), 60000);
    await side.evaluate(page, 'window.__ZORVIK_BENCH__.fullSync()');
    await waitFor('the main page idle', () => side.evaluate(page, 'window.__ZORVIK_BENCH__.idle()'), 60000);
  }
}

function memoryOf(pids, ownPids) {
  return { ...processesMemory(pids), others: otherEngines(ownPids).length };
}

// A sign-in record of a token pair that the emulator issued, as the sign-in
// callback leaves it.
async function signInRecord(emulator) {
  const pair = await emulator.control('POST', 'tokens');
  return {
    accessToken: pair.access_token,
    refreshToken: pair.refresh_token,
    expiresAt: Date.now() + pair.expires_in * 1000,
    user: { email: USER.email, name: USER.name, picture: null },
    isDemoMode: false,
  };
}

async function programRun(emulator, observerFile) {
  const stand = await startProgram(program, { emulator, env: { LD_PRELOAD: preload, ZORVIK_BENCH_PAGE_SCRIPT: observerFile } });
  try {
    const side = programSide(stand.session);
    const main = await mainPage(side);
    const result = await startFigures(side, main, stand.programPid());
    if (result.dropped === 'no observer') throw new Error('the observer script is not in the program\'s page (--preload)');
    // The tray window's page loads once the main page has drawn. The round
    // trips wait for it, so that they measure the channel rather than a page
    // starting beside them.
    await everyPageDrawn(stand.session, 2);
    await stand.waitForPage(MAIN_PAGE);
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
    // Signed in as the callback would leave it: every window's page reloads
    // and makes its first sync.
    await stand.waitForPage(MAIN_PAGE);
    const record = await signInRecord(emulator);
    const stored = await stand.invoke('auth_set', { auth: record });
    if (stored.err) throw new Error(`the program refused the sign-in record: ${stored.err}`);
    for (const handle of await stand.session.handles()) {
      await stand.session.switchTo(handle);
      await stand.session.cmd('POST', '/refresh', {});
    }
    await allSettled(side, 2, `List ${lists - 1}`);
    result.sync = await fullSyncs(side, await mainPage(side));
    // All four windows: preferences by its command, quick-add by its shortcut.
    await stand.waitForPage(MAIN_PAGE);
    await stand.invoke('open_preferences');
    spawn('xdotool', ['key', '--clearmodifiers', 'ctrl+alt+super+space'], { stdio: 'ignore' });
    await allSettled(side, 4, `List ${lists - 1}`);
    await new Promise((r) => setTimeout(r, SETTLE_MS));
    result.windows = (await stand.session.handles()).length;
    const tree = descendants(stand.driverPid);
    result.memory = memoryOf(tree, [...descendants(process.pid), process.pid]);
    // The large account's syncs come after the memory reading on both sides,
    // so that the memory is read after the same work as before them.
    await stand.waitForPage(MAIN_PAGE);
    result.largeSync = await largeAccountSyncs(side, emulator, record);
    return result;
  } finally {
    const tree = [stand.driverPid, ...descendants(stand.driverPid)];
    await stand.close();
    await untilEnded('the program\'s processes', tree);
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
    await new Promise((r) => setTimeout(r, SETTLE_MS));
    const tree = [child.pid, ...descendants(child.pid)];
    return { authGet: trips.auth, cacheSet: trips.set, memory: memoryOf(tree, [...descendants(process.pid), process.pid]) };
  } finally {
    const tree = [child.pid, ...descendants(child.pid)];
    child.kill('SIGTERM');
    await exited.catch(() => {});
    await untilEnded('the engine floor\'s processes', tree);
    rmSync(dir, { recursive: true, force: true });
  }
}

// The engine's own start: the bare WebKitGTK program with one view of the main
// window's size showing a one-line page, timed as the program's start is, from
// the process's start to the page's first script (its document parsed) and to
// its first frame (the frame's callback after the document was parsed, then a
// task after that frame).
const FLOOR_PAGE = `<!doctype html><meta charset=utf-8><title>floor</title><p>Sign in with Google</p>
<script>document.addEventListener('DOMContentLoaded', () => requestAnimationFrame(() => setTimeout(() => {
  window.__FLOOR_PAINT__ = performance.timeOrigin + performance.now();
})));</script>`;
const FLOOR_START_SCRIPT = `await new Promise((resolve) => (function check() { window.__FLOOR_PAINT__ ? resolve() : setTimeout(check, 5); })());
  const n = performance.getEntriesByType('navigation')[0];
  return JSON.stringify({ firstScript: performance.timeOrigin + n.domInteractive, paint: window.__FLOOR_PAINT__ });`;

async function floorStartRun() {
  const dir = mkdtempSync(join(tmpdir(), 'zorvik-floor-start-'));
  writeFileSync(join(dir, 'page.html'), FLOOR_PAGE);
  writeFileSync(join(dir, 'start.js'), FLOOR_START_SCRIPT);
  const child = spawn(floor, ['--views', '1', '--script', join(dir, 'start.js'), '--page', join(dir, 'page.html')], { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = once(child, 'exit');
  try {
    const started = await waitFor('the engine floor\'s process', () => { try { return processStart(child.pid); } catch { return false; } });
    const line = await Promise.race([
      once(createInterface({ input: child.stdout }), 'line').then(([l]) => l),
      exited.then(() => Promise.reject(new Error('the engine floor program ended early'))),
    ]);
    const seen = JSON.parse(line);
    return { firstScript: seen.firstScript - started, paint: seen.paint - started };
  } finally {
    const tree = [child.pid, ...descendants(child.pid)];
    child.kill('SIGTERM');
    await exited.catch(() => {});
    await untilEnded('the engine floor\'s processes', tree);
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

async function chromiumRun(emulator, pageOrigin, setUp) {
  const [, width, height] = ROUTES[0];
  const browser = await startChromium({
    url: `${pageOrigin}/index.html`,
    flags: [...CHROMIUM_FLAGS, `--window-size=${width},${height}`],
    // The program's page of a development build learns the emulator's origin
    // from a script of the program's; this page from the same script.
    pageScript: `${OBSERVER}\n${CHROMIUM_SHELL}\nObject.defineProperty(window, '__ZORVIK_EMULATOR_ORIGIN__', { value: ${JSON.stringify(emulator.origin)} });`,
    setUp,
  });
  try {
    const side = chromiumSide(browser);
    const main = await mainPage(side);
    const result = await startFigures(side, main, browser.pid);
    // Signed in as the program is: the record stored, the page reloaded.
    const record = await signInRecord(emulator);
    await side.evaluate(main, `window.__ZORVIK__.invoke('auth_set', { auth: ${JSON.stringify(record)} })`);
    await browser.reload(main);
    await allSettled(side, 1, `List ${lists - 1}`);
    result.sync = await fullSyncs(side, await mainPage(side));
    await new Promise((r) => setTimeout(r, SETTLE_MS));
    const own = [...descendants(process.pid), process.pid];
    result.memory = memoryOf([browser.pid, ...descendants(browser.pid)], own);
    // The program's other three windows as app windows of their routes. A
    // page whose document started before its script was in place (the
    // protocol holds a new page, but not always its first document) is
    // loaded again: these pages are there for the memory only.
    for (const [route, w, h] of ROUTES.slice(1)) {
      await browser.openApp(`${pageOrigin}/index.html${route}`, [`--window-size=${w},${h}`]);
    }
    await waitFor('four Chromium pages', async () => (await side.pages()).length >= 4, 60000);
    for (const page of await side.pages()) {
      const early = await side.evaluate(page, '!!window.__ZORVIK_BENCH__ && window.__ZORVIK_BENCH__.early && !!window.__ZORVIK__').catch(() => false);
      if (!early) await browser.reload(page);
    }
    await allSettled(side, 4, `List ${lists - 1}`);
    await new Promise((r) => setTimeout(r, SETTLE_MS));
    result.memory4 = memoryOf([browser.pid, ...descendants(browser.pid)], own);
    result.largeSync = await largeAccountSyncs(side, emulator, record);
    return result;
  } finally {
    const tree = [browser.pid, ...descendants(browser.pid)];
    await browser.close();
    await untilEnded('Chromium\'s processes', tree);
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

// The program talks to this emulator on its free port; a program that
// cannot be measured fails the run.
checkProgram(program);
if (!preload) throw new Error('no --preload: the program\'s pages would have no observer script');
const observerDir = mkdtempSync(join(tmpdir(), 'zorvik-bench-observer-'));
const observerFile = join(observerDir, 'observer.js');
writeFileSync(observerFile, OBSERVER);
const chromiumSetUp = pageDir ? launcherSetUp() : undefined;
const emulator = await startEmulator(seedFor(lists, tasksPerList));
const notes = [];
const loads = [loadAverage()];
const z = [];
const f = [];
const fs = [];
const c = [];
let felt;
let sizes;
try {
  if (pageDir) sizes = pageSizes(pageDir);
  else notes.push('no --page: sizes and the Chromium page left out');
  if (!floor) notes.push('no --floor: the engine floor left out');
  const server = pageDir ? serveDir(pageDir, emulator.origin) : undefined;
  if (server) await once(server, 'listening');
  const pageOrigin = server && `http://127.0.0.1:${server.address().port}`;
  // One run of each in turn, so that a machine whose speed drifts over the
  // minutes of the bench moves all three alike rather than one of them; the
  // ratios pair the program's run with the Chromium run just after it.
  try {
    for (let i = 0; i < runs; i++) {
      loads.push(loadAverage());
      z.push(await programRun(emulator, observerFile));
      if (floor) f.push(await floorRun());
      if (floor) fs.push(await floorStartRun());
      if (server) c.push(await chromiumRun(emulator, pageOrigin, chromiumSetUp));
      const pair = (get) => `${figure(get(z[i]))} / ${c[i] ? figure(get(c[i])) : '–'}`;
      const floorStart = fs[i] ? `, engine floor: first script ${figure(fs[i].firstScript)} ms, paint ${figure(fs[i].paint)} ms` : '';
      console.log(`run ${i + 1} of ${runs} (load ${loads.at(-1).toFixed(1)}), Zorvik / Chromium: first script ${pair((r) => r.firstScript)} ms, sign-in paint ${pair((r) => r.signInPaint)} ms, `
        + `own memory ${pair((r) => r.memory.own)} MiB, sync ${pair((r) => r.sync)} ms${floorStart}${z[i].dropped || c[i]?.dropped ? ' (start figures dropped)' : ''}`);
    }
    // The felt latencies, on one running program after the runs.
    felt = await feltRun(program, emulator, { preload, observerFile, tries: short ? 1 : 7 });
  } finally {
    server?.close();
  }
} finally {
  await emulator.close();
  rmSync(observerDir, { recursive: true, force: true });
}
loads.push(loadAverage());

const known = (v) => typeof v === 'number' && !Number.isNaN(v);
const spread = (values) => {
  const kept = values.filter(known);
  return kept.length ? { median: median(kept), min: Math.min(...kept), max: Math.max(...kept), n: kept.length } : undefined;
};
const pick = (set, get) => set.map((r) => (r ? get(r) : undefined));
// A row: the program's figure and, for a ratio row, the other side's, with the
// spread of the per-run ratios.
const rows = [];
function ratioRow(name, unit, zorvikValues, otherValues, target) {
  const ratios = zorvikValues.map((v, i) => (known(v) && known(otherValues[i]) ? v / otherValues[i] : undefined));
  rows.push({ name, unit, zorvik: spread(zorvikValues), other: spread(otherValues), ratio: spread(ratios), target });
}
function valueRow(name, unit, values, target) {
  rows.push({ name, unit, zorvik: spread(values), target });
}
const windows = spread(pick(z, (r) => r.windows))?.median ?? '?';
// The program's start beside the engine's own (the second column is the
// engine floor's there), and beside Chromium's.
const paintAfterScript = (r) => r.signInPaint - r.firstScript;
if (fs.length) ratioRow('start to first script: Zorvik / engine floor (one-line page)', 'ms', pick(z, (r) => r.firstScript), pick(fs, (r) => r.firstScript), { ratio: 1.1, against: 'the engine floor' });
if (fs.length) ratioRow('start to first paint: Zorvik\'s sign-in view / engine floor\'s page', 'ms', pick(z, (r) => r.signInPaint), pick(fs, (r) => r.paint));
ratioRow('start to first script of the main page', 'ms', pick(z, (r) => r.firstScript), pick(c, (r) => r.firstScript));
ratioRow('start to first paint of the sign-in view', 'ms', pick(z, (r) => r.signInPaint), pick(c, (r) => r.signInPaint), { ratio: 0.9 });
ratioRow('first script to the sign-in paint', 'ms', pick(z, paintAfterScript), pick(c, paintAfterScript), { ratio: 1 });
ratioRow(`memory, own pages (anonymous + each file mapping once): ${windows} windows / 1 page`, 'MiB', pick(z, (r) => r.memory.own), pick(c, (r) => r.memory.own), { ratio: 0.75 });
ratioRow(`memory, own pages: ${windows} windows / 4 app windows`, 'MiB', pick(z, (r) => r.memory.own), pick(c, (r) => r.memory4.own));
if (f.length) ratioRow('  engine floor, own pages: bare WebKitGTK, 4 blank views / 1 page', 'MiB', pick(f, (r) => r.memory.own), pick(c, (r) => r.memory.own));
ratioRow(`memory, PSS: ${windows} windows / 1 page`, 'MiB', pick(z, (r) => r.memory.pss), pick(c, (r) => r.memory.pss), { ratio: 0.6, before: true, reference: true });
ratioRow(`memory, PSS: ${windows} windows / 4 app windows`, 'MiB', pick(z, (r) => r.memory.pss), pick(c, (r) => r.memory4.pss));
if (f.length) ratioRow('  engine floor, PSS / 1 page', 'MiB', pick(f, (r) => r.memory.pss), pick(c, (r) => r.memory.pss));
valueRow(`command round trip: auth_get, mean of ${AUTH_CALLS}`, 'ms', pick(z, (r) => r.authGet), { most: 0.25 });
if (f.length) valueRow('  engine floor: WebKit\'s channel, same message', 'ms', pick(f, (r) => r.authGet));
valueRow(`command round trip: cache_set ${lists}×${tasksPerList}, mean of ${SET_CALLS}`, 'ms', pick(z, (r) => r.cacheSet), { most: 25 });
if (f.length) valueRow('  engine floor: WebKit\'s channel, same message', 'ms', pick(f, (r) => r.cacheSet));
ratioRow(`the task store's full sync of ${lists} lists × ${tasksPerList} tasks, median of ${SYNCS} a run`, 'ms', pick(z, (r) => r.sync), pick(c, (r) => r.sync), { ratio: 0.95, before: true });
ratioRow(`  the same of an account of ${LARGE_ACCOUNT.lists} lists and ${LARGE_ACCOUNT.tasks.toLocaleString('en')} tasks (one list of ${LARGE_ACCOUNT.bigList}), median of ${SYNCS}`, 'ms', pick(z, (r) => r.largeSync), pick(c, (r) => r.largeSync));
if (sizes) {
  valueRow('web interface, plain', 'KiB', [sizes.plain / 1024]);
  valueRow('web interface, Brotli (as embedded)', 'KiB', [sizes.brotli / 1024], { most: 120 });
  valueRow('web interface, gzip -9', 'KiB', [sizes.gzip / 1024]);
}

if (felt) {
  valueRow(`felt: quick-add shortcut to the quick-add window drawn, ${felt.quickAdd.length} tries`, 'ms', felt.quickAdd);
  valueRow(`felt: tray icon click to the tray window drawn, ${felt.tray.length} tries`, 'ms', felt.tray);
  valueRow(`felt: second launch to the main window drawn, ${felt.secondLaunch.length} tries`, 'ms', felt.secondLaunch);
}

const digits = (v, unit) => v.toFixed(unit === 'ms' && v < 10 ? 2 : 1);
const fmt = (s, unit) => (s ? digits(s.median, unit) : 'n/a');
const range = (s, unit, d = (v) => digits(v, unit)) => (s && s.n > 1 ? `${d(s.min)}–${d(s.max)}` : '');
const header = ['measure', 'unit', 'Zorvik', 'Chromium or floor', 'ratio', 'ratio min–max', 'Zorvik min–max', 'pairs'];
const lines = rows.map((r) => [
  r.name,
  r.unit,
  fmt(r.zorvik, r.unit),
  r.other ? fmt(r.other, r.unit) : '',
  r.ratio ? r.ratio.median.toFixed(2) : '',
  r.ratio ? range(r.ratio, '', (v) => v.toFixed(2)) : '',
  range(r.zorvik, r.unit),
  r.ratio ? `${r.ratio.n}/${runs}` : '',
]);
// One line per target: its figure (the median of the per-run ratios, or the
// program's median) and whether it holds.
let missed = 0;
const targets = rows.filter((r) => r.target).map((r) => {
  const isRatio = r.target.ratio !== undefined;
  const figure = isRatio ? r.ratio?.median : r.zorvik?.median;
  const limit = isRatio ? `ratio ≤ ${r.target.ratio}${r.target.against ? ` of ${r.target.against}` : ''}` : `≤ ${r.target.most} ${r.unit}`;
  const shown = !known(figure) ? 'n/a' : isRatio ? `ratio ${figure.toFixed(2)}` : `${digits(figure, r.unit)} ${r.unit}`;
  const holds = known(figure) && figure <= (r.target.ratio ?? r.target.most);
  // PSS depends on what else on the machine maps the same libraries, so the
  // memory target is the own-pages figure; PSS is set beside its earlier
  // target for the record and never fails the bench.
  if (r.target.reference) {
    return `reference: ${r.name}: ${shown} (the earlier target was ${limit}; the memory target is the own-pages figure): ${holds ? 'within it' : 'above it'}`;
  }
  if (!holds) missed++;
  const verdict = !known(figure) ? 'NOT MEASURED' : holds ? 'holds' : 'DOES NOT HOLD';
  return `target: ${r.name}: ${shown} (${limit}${r.target.before ? ', as before this measurement' : ''}): ${verdict}`;
});
const widths = header.map((h, i) => Math.max(h.length, ...lines.map((l) => l[i].length)));
const show = (cells) => `| ${cells.map((cell, i) => cell.padEnd(widths[i])).join(' | ')} |`;
const dropped = [...z, ...c].filter((r) => r.dropped).length;
const others = [...z, ...f, ...c].flatMap((r) => [r.memory?.others, r.memory4?.others]).filter((n) => n > 0);
console.log(`Medians of ${runs} run(s)${short ? ' (short mode: only checks that every measurement runs)' : ''}; ratios are Zorvik / Chromium (Zorvik / engine floor where the row says so), the median of the per-run ratios; felt latencies for the record`);
console.log(show(header));
console.log(`|${widths.map((w) => '-'.repeat(w + 2)).join('|')}|`);
for (const l of lines) console.log(show(l));
console.log(`load average (1 min) on ${cpus().length} cores: ${loads[0].toFixed(2)} at the start, ${Math.min(...loads).toFixed(2)}–${Math.max(...loads).toFixed(2)} over the runs, ${loads.at(-1).toFixed(2)} at the end`);
if (dropped) console.log(`note: ${dropped} run(s) dropped from the start figures: the observer started after the page's own script or after the sign-in view was drawn`);
if (others.length) console.log(`note: another WebKit or Chromium process ran during ${others.length} memory reading(s) (up to ${Math.max(...others)} processes): the PSS figures are lower for it, the own-pages figures are not`);
for (const n of notes) console.log(`note: ${n}`);
for (const t of targets) console.log(t);
if (missed) console.log(`${missed} target(s) missed${strict ? '' : ' (not an error without --strict)'}`);
if (strict && missed) process.exitCode = 1;
