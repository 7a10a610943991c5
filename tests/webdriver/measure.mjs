// Measures the desktop program: memory (proportional set size of the program
// and every process it started) with one window and with four, and the time
// from process start to the first page script. Not a test; run it on a
// private display:
//   tests/desktop/with_display.sh env ZORVIK_BINARY=build/zorvik node tests/webdriver/measure.mjs
import { spawn, execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { once } from 'node:events';
import { Builder } from 'selenium-webdriver';
import { everyPageDrawn } from '../../bench/workload.mjs';
import { sleep, waitFor } from '../e2e/lib/stand.mjs';

const binary = process.env.ZORVIK_BINARY;
// How long after every page has drawn a reading waits: the memory still moves
// for a while after (collections, caches filling), so each reading is taken
// the same while after the pages drew. A fixed span on purpose, part of the
// measurement, as the benchmarks' own settle time.
const SETTLE_MS = 2000;

function children(pid) {
  const all = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) all.push(Number(entry), ...children(Number(entry)));
    } catch {
      // gone meanwhile
    }
  }
  return all;
}

function pssKiB(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]);
  } catch {
    return 0;
  }
}

function processName(pid) {
  return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
}

// Prints the memory of the program and its processes; answers the total in KiB.
function report(label, pid) {
  const pids = [pid, ...children(pid)];
  const parts = pids.map((p) => `${processName(p)} ${Math.round(pssKiB(p) / 1024)} MiB`);
  const total = pids.reduce((sum, p) => sum + pssKiB(p), 0);
  console.log(`${label}: ${Math.round(total / 1024)} MiB in ${pids.length} processes (${parts.join(', ')})`);
  return total;
}

// Seconds since boot when the process started, from /proc.
function startSeconds(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const ticks = Number(execFileSync('getconf', ['CLK_TCK']).toString());
  return Number(fields[19]) / ticks;
}

const server = createServer();
server.listen(0, '127.0.0.1');
await once(server, 'listening');
const port = server.address().port;
server.close();
const webdriver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore' });
await waitFor('WebKitWebDriver', async () => (await fetch(`http://127.0.0.1:${port}/status`)).ok, 120000);
const driver = await new Builder()
  .usingServer(`http://127.0.0.1:${port}`)
  .withCapabilities({ browserName: 'zorvik', 'webkitgtk:browserOptions': { binary, args: ['--automation'] } })
  .build();
// The driver as everyPageDrawn reads the windows' pages.
const session = {
  handles: () => driver.getAllWindowHandles(),
  switchTo: (handle) => driver.switchTo().window(handle),
  execute: (script) => driver.executeScript(script),
};
// Until `count` pages have drawn, and then the settle time.
async function settled(count) {
  await everyPageDrawn(session, count);
  await sleep(SETTLE_MS);
}
try {
  const program = children(webdriver.pid).find((p) => processName(p) === 'zorvik');
  const uptime = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  const sinceBoot = await driver.executeScript('return performance.timeOrigin;');
  const startedAgo = uptime - startSeconds(program);
  const pageAgo = (Date.now() - sinceBoot) / 1000;
  console.log(`start-up to the main page's first script: ${Math.round((startedAgo - pageAgo) * 1000)} ms`);

  // The main window and the hidden tray window, whose page loads once the main page has drawn.
  await settled(2);
  const windows = async () => (await driver.getAllWindowHandles()).length;
  const first = await windows();
  const atStart = report(`at start (${first} windows: main and the hidden tray)`, program);
  // Then one window at a time: the preferences by their command, quick add by its shortcut.
  await driver.executeAsyncScript('const done = arguments[0]; window.__ZORVIK__.invoke("open_preferences").then(done, done);');
  await settled(first + 1);
  report(`with ${await windows()} windows`, program);
  let expected = first + 1;
  try {
    execFileSync('xdotool', ['key', 'ctrl+alt+super+space']);
    expected += 1;
  } catch {
    // no shortcut service in this build
  }
  await settled(expected);
  const last = await windows();
  const atEnd = report(`with ${last} windows`, program);
  if (last > first) console.log(`each further window: ${Math.round((atEnd - atStart) / (last - first) / 1024)} MiB`);
} finally {
  await driver.quit().catch(() => {});
  webdriver.kill();
}
