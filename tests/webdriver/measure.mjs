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

const binary = process.env.ZORVIK_BINARY;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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
await sleep(1000);
const driver = await new Builder()
  .usingServer(`http://127.0.0.1:${port}`)
  .withCapabilities({ browserName: 'zorvik', 'webkitgtk:browserOptions': { binary, args: ['--automation'] } })
  .build();
try {
  const program = children(webdriver.pid).find((p) => processName(p) === 'zorvik');
  const uptime = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  const sinceBoot = await driver.executeScript('return performance.timeOrigin;');
  const startedAgo = uptime - startSeconds(program);
  const pageAgo = (Date.now() - sinceBoot) / 1000;
  console.log(`start-up to the main page's first script: ${Math.round((startedAgo - pageAgo) * 1000)} ms`);

  await sleep(3000);
  const windows = async () => (await driver.getAllWindowHandles()).length;
  const first = await windows();
  const atStart = report(`at start (${first} windows: main and the hidden tray)`, program);
  // Then one window at a time: the preferences by their command, quick add by its shortcut.
  await driver.executeAsyncScript('const done = arguments[0]; window.__ZORVIK__.invoke("open_preferences").then(done, done);');
  await sleep(5000);
  report(`with ${await windows()} windows`, program);
  try {
    execFileSync('xdotool', ['key', 'ctrl+alt+super+space']);
  } catch {
    // no shortcut service in this build
  }
  await sleep(5000);
  const last = await windows();
  const atEnd = report(`with ${last} windows`, program);
  if (last > first) console.log(`each further window: ${Math.round((atEnd - atStart) / (last - first) / 1024)} MiB`);
} finally {
  await driver.quit().catch(() => {});
  webdriver.kill();
}
