// The desktop program under WebKitWebDriver: the main window's page reaches
// the native side through the shell's script interface, the access check
// refuses what the grant does not allow, and a frame of another origin cannot
// reach the command channel. Run on a private display (tests/desktop/with_display.sh)
// with ZORVIK_BINARY naming build/zorvik.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { once } from 'node:events';
import { Builder } from 'selenium-webdriver';

const binary = process.env.ZORVIK_BINARY;
const MAIN_PAGE = 'zorvik-app://localhost/index.html';
const EMPTY_AUTH = '{"accessToken":null,"refreshToken":null,"expiresAt":null,"user":null,"isDemoMode":false}';

let driverProcess;
let driver;
let otherOrigin;
let otherOriginRequests = 0;

async function freePort() {
  const server = createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

async function waitForDriver(url, deadline) {
  while (Date.now() < deadline) {
    try {
      const answer = await fetch(`${url}/status`);
      if (answer.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('WebKitWebDriver did not start');
}

// Calls a command through the page's script interface and reports the
// decoded answer or the rejection text.
function invokeInPage(cmd, args) {
  return driver.executeAsyncScript(
    `const [cmd, args, done] = arguments;
     window.__ZORVIK__.invoke(cmd, args).then(
       (value) => done({ ok: JSON.stringify(value) }),
       (error) => done({ err: error }));`,
    cmd,
    args ?? {},
  );
}

before(async () => {
  assert.ok(binary, 'ZORVIK_BINARY names the program');
  // A page of another origin, on loopback: it must never be loaded.
  otherOrigin = createServer((request, response) => {
    otherOriginRequests += 1;
    response.setHeader('content-type', 'text/html');
    response.end('<script>window.webkit.messageHandlers.zorvik.postMessage("{}")</script>');
  });
  otherOrigin.listen(0, '127.0.0.1');
  await once(otherOrigin, 'listening');

  const port = await freePort();
  driverProcess = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    stdio: ['ignore', 'inherit', 'inherit'],
    // Its own process group, so that ending it also ends the program it started,
    // which would otherwise hold the test's output open.
    detached: true,
  });
  const url = `http://127.0.0.1:${port}`;
  await waitForDriver(url, Date.now() + 120000);
  driver = await new Builder()
    .usingServer(url)
    .withCapabilities({
      browserName: 'zorvik',
      'webkitgtk:browserOptions': { binary, args: ['--automation'] },
    })
    .build();
  await driver.manage().setTimeouts({ script: 30000 });
});

// On a busy machine WebKitWebDriver sometimes never answers the end of the
// session; the suite's results are in by then, so the ending is bounded and
// the driver killed rather than waited for until the test's time runs out.
const within = (promise, ms) => Promise.race([promise, new Promise((resolve) => setTimeout(resolve, ms).unref())]);

after(async () => {
  if (driver) await within(driver.quit().catch(() => {}), 15000);
  if (driverProcess) {
    const group = (signal) => { try { process.kill(-driverProcess.pid, signal); } catch {} };
    const exited = driverProcess.exitCode === null && driverProcess.signalCode === null ? once(driverProcess, 'exit').catch(() => {}) : Promise.resolve();
    group('SIGTERM');
    await within(exited, 10000);
    group('SIGKILL');
  }
  if (otherOrigin) otherOrigin.close();
});

// Switches to the page of the window whose route is given.
async function switchToPage(address) {
  for (const handle of await driver.getAllWindowHandles()) {
    await driver.switchTo().window(handle);
    if ((await driver.getCurrentUrl()) === address) return true;
  }
  return false;
}

test('the main window page is a browsing context with the script interface', async () => {
  assert.ok(await switchToPage(MAIN_PAGE), 'one browsing context shows the main window page');
  assert.equal(await driver.executeScript('return typeof window.__ZORVIK__;'), 'object');
  assert.equal(await driver.executeScript('return typeof window.__ZORVIK__.invoke;'), 'function');
});

test('auth_get answers the empty sign-in record', async () => {
  const answer = await invokeInPage('auth_get');
  assert.deepEqual(answer, { ok: EMPTY_AUTH });
  assert.equal(answer.ok.length, 88);
});

test('the access check refuses the window service hide command', async () => {
  const answer = await invokeInPage('plugin:window|hide', { label: 'main' });
  assert.deepEqual(answer, { err: 'Command plugin:window|hide not allowed by ACL' });
});

test('a frame of another origin cannot reach the command channel', async () => {
  // Loading it is refused, so it never runs at all. The page's policy
  // refuses it before any request is made and tells the page so; a frame
  // that loaded would ask the other origin first.
  const address = `http://127.0.0.1:${otherOrigin.address().port}/frame.html`;
  const asked = once(otherOrigin, 'request');
  const refusal = driver.executeAsyncScript(
    `const [address, done] = arguments;
     document.addEventListener('securitypolicyviolation', (event) => {
       if (address.startsWith(event.blockedURI)) done();
     });
     const frame = document.createElement('iframe');
     frame.src = address;
     document.body.appendChild(frame);`,
    address,
  );
  refusal.catch(() => {}); // a frame that loaded fails the check below first
  await Promise.race([refusal, asked]);
  assert.equal(otherOriginRequests, 0, 'the other origin was never asked for its page');

  // What such a frame could send without the page's secret is refused and
  // runs nothing.
  const refused = await driver.executeAsyncScript(
    `const done = arguments[0];
     const channel = window.webkit.messageHandlers.zorvik;
     const messages = [
       JSON.stringify({ cmd: 'open_preferences', args: {} }),
       JSON.stringify({ secret: 'guess', cmd: 'open_preferences', args: {} }),
       'not json',
     ];
     Promise.all(messages.map((m) => channel.postMessage(m).then(() => 'answered', (e) => e.message)))
       .then(done);`,
  );
  assert.deepEqual(refused, Array(3).fill('the command channel refused the message'));
  const pages = [];
  for (const handle of await driver.getAllWindowHandles()) {
    await driver.switchTo().window(handle);
    pages.push(await driver.getCurrentUrl());
  }
  assert.ok(!pages.some((page) => page.endsWith('#/preferences')), 'no preferences window was opened');
});
