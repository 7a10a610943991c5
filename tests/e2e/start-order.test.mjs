// The start of the pages: the main page starts alone, and the hidden tray
// window's page, which shares its web process, waits until the main page has
// shown its first view. The check is looser than that moment, which no page
// records: the tray page's document starts after the main page's is parsed.
// And without a GPU the program's own process keeps Mesa out, while the web
// process, which cannot start without an EGL display, keeps it. The HTTP
// client of the update service comes into the program's process only with the
// first update check.
// ZORVIK_BINARY names the program (development profile).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { MAIN_PAGE, checkProgram, childPids, startEmulator, startProgram, waitFor } from './lib/stand.mjs';

const binary = process.env.ZORVIK_BINARY;
const TRAY_PAGE = 'zorvik-app://localhost/#/tray';

let emulator;
let stand;

before(async () => {
  checkProgram(binary);
  emulator = await startEmulator({ taskLists: [] });
});

after(async () => {
  await stand?.close();
  await emulator?.close();
});

// When a page's document started, and when its parser was done, in ms since the epoch.
const documentTimes = () =>
  stand.session.execute(`const n = performance.getEntriesByType('navigation')[0];
    return { started: performance.timeOrigin, parsed: performance.timeOrigin + n.domInteractive };`);

test('the tray page starts only once the main page is under way, and then shows its own view', async () => {
  stand = await startProgram(binary, { emulator });
  await stand.waitForPage(MAIN_PAGE);
  await waitFor('the sign-in view', async () => (await stand.text()).includes('Sign in with Google'));
  const main = await documentTimes();

  await stand.waitForPage(TRAY_PAGE);
  await waitFor('the tray view', () =>
    stand.session.execute('const root = document.getElementById("root"); return !!root && root.children.length > 0;'));
  const tray = await documentTimes();
  assert.ok(
    tray.started > main.parsed,
    `the tray page started ${Math.round(tray.started - main.parsed)} ms after the main page was parsed, not after`,
  );
});

// Mesa's software driver (and the LLVM it links) in a process's mappings.
const mapsMesaDriver = (pid) => /_dri\.so|libLLVM/.test(readFileSync(`/proc/${pid}/maps`, 'utf8'));
const renderNode = () => {
  try {
    return readdirSync('/dev/dri').some((name) => name.startsWith('renderD'));
  } catch {
    return false;
  }
};

test('without a GPU the program itself loads no OpenGL driver, and its web process, which needs one, still draws the pages', { skip: renderNode() && 'this machine has a GPU' }, async () => {
  // The pages drew in the test above; the program runs on.
  const program = stand.programPid();
  const web = childPids(program).find((pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces'));
  assert.ok(web, 'the program has a web process');
  assert.equal(mapsMesaDriver(program), false, 'the program maps no Mesa driver');
  assert.equal(mapsMesaDriver(web), true, 'the web process has its EGL display');
});

const mapsHttpClient = (pid) => /\/libcurl[^/]*\.so/.test(readFileSync(`/proc/${pid}/maps`, 'utf8'));

test('the program maps no HTTP client until a page asks the update service, which then answers from the web service', async () => {
  // The pages drew in the first test above; the program runs on.
  const program = stand.programPid();
  assert.equal(mapsHttpClient(program), false, 'the program maps libcurl before any update check');

  await stand.waitForPage(MAIN_PAGE);
  await emulator.control('DELETE', 'requests');
  // The emulator offers no release, so the service answers that there is none.
  assert.deepEqual(await stand.invoke('plugin:updater|check'), { ok: null });
  const asked = (await emulator.requests()).map((r) => `${r.method} ${r.path} ${r.status}`);
  assert.ok(asked.some((line) => /^GET \/api\/update\/\S+ 204$/.test(line)), `the service was asked ${asked.join(', ')}`);
  assert.equal(mapsHttpClient(program), true, 'the check loaded libcurl');
});
