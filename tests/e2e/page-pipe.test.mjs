// The pages' pipe to the program: the program's module in the web process
// hands it to the page script of each window, neither the page's own scripts
// nor its frames can reach it, and it carries a command's events before the
// command's answer, as the engine's channel does. The program outlives a web
// process that ends. A copy of the program without its module speaks over
// the engine's channel and does the same work.
// ZORVIK_BINARY names the program (development profile).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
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

  const tasks = {};
  const taskLists = [];
  for (let l = 0; l < 20; l++) {
    const id = 'list-' + l;
    taskLists.push({ kind: 'tasks#taskList', id, title: 'Liste ' + l + ' – 任務', updated: '2026-01-01T00:00:00.000Z' });
    tasks[id] = Array.from({ length: 100 }, (_, t) => ({
      kind: 'tasks#task', id: id + '-' + t, title: 'Task ' + t + ' ✓', status: 'needsAction',
      position: String(t).padStart(20, '0'), notes: 'n'.repeat(400), updated: '2026-01-01T00:00:00.000Z',
    }));
  }
  const cache = { taskLists, tasks, lastSync: 1765000000000 };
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
