// The pages' pipe to the program: the program's module in the web process
// hands it to the page script of each window, neither the page's own scripts
// nor its frames can reach it, and it carries a command's events before the
// command's answer, as the engine's channel does. The program outlives a web
// process that ends. A copy of the program without its module speaks over
// the engine's channel and does the same work.
// ZORVIK_BINARY names the program (development profile).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { MAIN_PAGE, checkProgram, childPids, startEmulator, startProgram, waitFor } from './lib/stand.mjs';

const binary = process.env.ZORVIK_BINARY;

let emulator;
let bare;

before(async () => {
  checkProgram(binary);
  emulator = await startEmulator({ taskLists: [] });
  // The program alone, without the folder of its web-process module.
  bare = mkdtempSync(join(tmpdir(), 'zorvik-bare-'));
  copyFileSync(binary, join(bare, 'zorvik'));
});

after(async () => {
  await emulator?.close();
  rmSync(bare, { recursive: true, force: true });
});

const webProcesses = (stand) =>
  childPids(stand.programPid()).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });

const webProcessMapsModule = (stand) => {
  const web = webProcesses(stand);
  assert.ok(web.length > 0, 'the program has a web process');
  return web.some((pid) => readFileSync(`/proc/${pid}/maps`, 'utf8').includes('/libzorvik-pages.so'));
};

// A whole task cache of some 1.27 MB: 20 lists of 100 tasks.
const MAKE_CACHE = `const tasks = {};
  const taskLists = [];
  for (let l = 0; l < 20; l++) {
    const id = 'list-' + l;
    taskLists.push({ kind: 'tasks#taskList', id, title: 'Liste ' + l + ' – 任務', updated: '2026-01-01T00:00:00.000Z' });
    tasks[id] = Array.from({ length: 100 }, (_, t) => ({
      kind: 'tasks#task', id: id + '-' + t, title: 'Task ' + t + ' ✓', status: 'needsAction',
      position: String(t).padStart(20, '0'), notes: 'n'.repeat(400), updated: '2026-01-01T00:00:00.000Z',
    }));
  }
  const cache = { taskLists, tasks, lastSync: 1765000000000 };`;

// What the main page sees: whether the pipe is left where a page script or
// a frame could take it, the order of an event and the answer of the command
// that sent it, and a whole task cache stored and read back.
const PAGE_WORK = `const done = arguments[0];
(async () => {
  const api = window.__ZORVIK__;
  const frame = document.createElement('iframe');
  document.body.appendChild(frame);
  const left = [typeof window.__ZORVIK_PIPE__, typeof frame.contentWindow.__ZORVIK_PIPE__];
  frame.remove();

  const order = [];
  const stop = await api.listen('pipe-order', (event) => order.push('event ' + event.payload.n));
  for (let n = 1; n <= 3; n++) {
    await api.invoke('plugin:event|emit', { event: 'pipe-order', payload: { n } });
    order.push('answer ' + n);
  }
  await stop();

  ${MAKE_CACHE}
  await api.invoke('cache_set', { cache });
  const back = await api.invoke('cache_get');
  // The program keeps the lists' tasks in an order of its own.
  const canonical = (value) => JSON.stringify(value, (key, v) =>
    v && typeof v === 'object' && !Array.isArray(v) ? Object.fromEntries(Object.entries(v).sort()) : v);
  // The record's form: a task's members come back in the order of their keys.
  const keys = Object.keys(back.tasks['list-0'][0]);
  done({ left, order, sent: JSON.stringify(cache).length, same: canonical(back) === canonical(cache), keys });
})().catch((error) => done({ error: String(error) }));`;

for (const [name, program, piped] of [
  ['the program', () => binary, true],
  ['the program without its web-process module', () => join(bare, 'zorvik'), false],
]) {
  test(`${name}: commands, their events and a whole task cache reach the page intact and in order`, async () => {
    const stand = await startProgram(program(), { emulator });
    try {
      await stand.waitForPage(MAIN_PAGE);
      assert.equal(webProcessMapsModule(stand), piped, piped ? 'the module is loaded' : 'no module is loaded');
      const seen = await stand.session.executeAsync(PAGE_WORK);
      assert.equal(seen.error, undefined);
      assert.deepEqual(seen.left, ['undefined', 'undefined'], 'neither the page nor its frame can take the pipe');
      assert.deepEqual(seen.order, ['event 1', 'answer 1', 'event 2', 'answer 2', 'event 3', 'answer 3']);
      assert.ok(seen.sent > 1000000, `the cache is ${seen.sent} characters`);
      assert.equal(seen.same, true, 'the cache came back as it was stored');
      assert.deepEqual(seen.keys, ['id', 'kind', 'notes', 'position', 'status', 'title', 'updated'], 'in the record\'s form');
      if (!piped) return;

      // A web process that ends takes its end of every pipe with it; the
      // program runs on and loads the pages again in a new web process, which
      // has the module again. (The driver's session ends with the old web
      // process, so the pages cannot be asked any more.)
      const program = stand.programPid();
      const [web] = webProcesses(stand);
      process.kill(web, 'SIGKILL');
      await waitFor('a new web process', () => webProcesses(stand).some((pid) => pid !== web));
      await waitFor('the module in the new web process', () => webProcessMapsModule(stand));
      assert.equal(stand.programPid(), program, 'the program is still running');
    } finally {
      await stand.close();
    }
  });
}

// The program's memory from /proc: what it holds now and the most it has held
// since the mark was last reset.
const memoryOf = (pid) => {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)[1]);
  return { now: kib('VmRSS') * 1024, peak: kib('VmHWM') * 1024 };
};
const MIB = 1024 * 1024;

const STORE_CACHE = `const done = arguments[0];
(async () => {
  ${MAKE_CACHE}
  await window.__ZORVIK__.invoke('cache_set', { cache });
  await window.__ZORVIK__.invoke('cache_get');
  done({ sent: new TextEncoder().encode(JSON.stringify(cache)).length });
})().catch((error) => done({ error: String(error) }));`;

// Asks for the whole cache `count` times at once and then keeps the page's
// main thread busy, so that none of the answers is read for a while.
const FLOOD = `const [count, busyMs, done] = arguments;
const api = window.__ZORVIK__;
const order = [];
const calls = [];
for (let i = 0; i < count; i++) {
  calls.push(api.invoke('cache_get').then((back) => {
    order.push(i);
    return back.taskLists.length + ' lists, ' + Object.values(back.tasks).flat().length + ' tasks, ' + back.lastSync;
  }));
}
const until = performance.now() + busyMs;
while (performance.now() < until);
Promise.all(calls).then(
  (shapes) => done({ answers: order.length, inOrder: order.every((n, i) => n === i), shapes: [...new Set(shapes)] }),
  (error) => done({ error: String(error) }));`;

test('the program: a page that asks for the whole cache a thousand times while busy keeps the program within a small bound, and every answer arrives in order', async (t) => {
  const stand = await startProgram(binary, { emulator });
  try {
    await stand.waitForPage(MAIN_PAGE);
    // A thousand answers of the whole cache take a while to parse on a busy machine.
    await stand.session.setScriptTimeout(600000);
    const stored = await stand.session.executeAsync(STORE_CACHE);
    assert.equal(stored.error, undefined);
    assert.ok(stored.sent > 1000000, `the cache is ${stored.sent} bytes`);
    const pid = stand.programPid();
    // Resets the mark of the most the program has held to what it holds now.
    writeFileSync(`/proc/${pid}/clear_refs`, '5');
    const start = memoryOf(pid).now;
    const seen = await stand.session.executeAsync(FLOOD, 1000, 3000);
    const grown = memoryOf(pid).peak - start;
    assert.equal(seen.error, undefined);
    assert.equal(seen.answers, 1000);
    assert.equal(seen.inOrder, true, 'the answers came in the order of their calls');
    assert.deepEqual(seen.shapes, ['20 lists, 2000 tasks, 1765000000000']);
    const growth = `the program grew by ${(grown / MIB).toFixed(1)} MiB over ${(start / MIB).toFixed(1)} MiB`;
    t.diagnostic(growth);
    assert.ok(grown < 64 * MIB, growth);
  } finally {
    await stand.close();
  }
});

// What a document has of the command channel: the script interface, its
// delivery function and the pipe, an answer to `auth_get` through them, and
// what the engine's channel, which every document can post to, answers a
// message without the secret.
const CHANNEL_LOOK = `const done = arguments[0];
(async () => {
  const seen = {
    url: location.href,
    zorvik: typeof window.__ZORVIK__,
    deliver: typeof window.__ZORVIK_DELIVER__,
    pipe: typeof window.__ZORVIK_PIPE__,
  };
  seen.answer = window.__ZORVIK__
    ? await window.__ZORVIK__.invoke('auth_get').then(() => 'answered', () => 'refused')
    : 'no interface';
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zorvik;
  seen.channel = channel
    ? await channel.postMessage(JSON.stringify({ secret: '', cmd: 'auth_get' })).then(() => 'answered', () => 'refused')
    : 'no channel';
  done(seen);
})().catch((error) => done({ error: String(error) }));`;

const OWN_DOCUMENT = { url: MAIN_PAGE, zorvik: 'object', deliver: 'function', pipe: 'undefined', answer: 'answered', channel: 'refused' };

for (const [name, program] of [
  ['the program', () => binary],
  ['the program without its web-process module', () => join(bare, 'zorvik')],
]) {
  test(`${name}: only documents of the application's origin get the script interface, its secret and the pipe`, async () => {
    const stand = await startProgram(program(), { emulator });
    const { session } = stand;
    const refusals = () => stand.programErrors().split('\n').filter((line) => line.startsWith('Refused a navigation of window `main`')).length;
    try {
      await stand.waitForPage(MAIN_PAGE);
      assert.deepEqual(await session.executeAsync(CHANNEL_LOOK), OWN_DOCUMENT);

      // The page goes to an empty document, which has no origin: nothing of the channel is in it.
      await session.execute(`location.href = 'about:blank'`);
      await waitFor('the empty document', async () => (await session.url()) === 'about:blank');
      assert.deepEqual(await session.executeAsync(CHANNEL_LOOK), {
        url: 'about:blank', zorvik: 'undefined', deliver: 'undefined', pipe: 'undefined', answer: 'no interface', channel: 'refused',
      });

      // Another host of the application's scheme, a port or user information
      // make another origin, which would be served the same page: the page
      // does not get there, and stays as it was.
      for (const address of [
        'zorvik-app://evil/index.html',
        'zorvik-app://localhost.evil/index.html',
        'zorvik-app://localhost:8080/index.html',
        'zorvik-app://localhost@evil/index.html',
      ]) {
        await session.cmd('POST', '/url', { url: MAIN_PAGE });
        const before = refusals();
        await session.execute('location.href = arguments[0];', address);
        await waitFor(`the navigation to ${address} taken or refused`, async () => refusals() > before || (await session.url()) !== MAIN_PAGE);
        assert.deepEqual(await session.executeAsync(CHANNEL_LOOK), OWN_DOCUMENT, address);
      }
    } finally {
      await stand.close();
    }
  });
}
