// Where the desktop program's memory goes: the proportional set size of each
// of its processes (the program and WebKit's helpers) at the stages of the
// benchmark's run, split by kind of mapping. Run on a private display:
//   tests/desktop/with_display.sh node bench/memory.mjs --program build-e2e/zorvik [--runs N] [--json FILE]
// Stages, in the benchmark's order: main and tray windows drawn; after the
// command round trips; after a full sync; all four windows drawn (where the
// benchmark reads its figure); and twice more later, with the program idle.
import { spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { checkProgram, sleep, startEmulator, startProgram } from '../tests/e2e/lib/stand.mjs';
import { SYNC_SCRIPT, descendants, everyPageDrawn, makeCache, seedFor } from './workload.mjs';

const args = process.argv.slice(2);
const option = (name) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
};
const program = option('--program');
const runs = Number(option('--runs') ?? 3);
const jsonOut = option('--json');
const lists = 50;
const perList = 100;

// One process's PSS in KiB, by kind: the heap of the C library's malloc, other
// anonymous memory (script heaps, WebKit's own allocator, thread stacks),
// shared memory, and file-backed mappings (libraries, fonts, locale data).
function processMemory(pid) {
  const comm = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  const kinds = { heap: 0, anon: 0, shmem: 0, libs: 0, files: 0 };
  let current = 'anon';
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ (\d+)\s*(.*)$/.exec(line);
    if (head) {
      const name = head[2];
      if (name === '[heap]') current = 'heap';
      else if (name === '' || name.startsWith('[')) current = 'anon';
      else if (/^\/(memfd:|dev\/shm|SYSV)/.test(name) || name.startsWith('/memfd:')) current = 'shmem';
      else if (/\.so(\.|$)/.test(name)) current = 'libs';
      else current = 'files';
      continue;
    }
    const pss = /^Pss:\s+(\d+) kB/.exec(line);
    if (pss) kinds[current] += Number(pss[1]);
  }
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(rollup)?.[1] ?? 0);
  return { comm, pss: field('Pss'), anon: field('Pss_Anon'), file: field('Pss_File'), shmem: field('Pss_Shmem'), kinds };
}

function snapshot(driverPid) {
  const byName = {};
  for (const pid of descendants(driverPid)) {
    try {
      const m = processMemory(pid);
      const into = (byName[m.comm] ??= { count: 0, pss: 0, anon: 0, file: 0, shmem: 0, kinds: { heap: 0, anon: 0, shmem: 0, libs: 0, files: 0 } });
      into.count += 1;
      for (const k of ['pss', 'anon', 'file', 'shmem']) into[k] += m[k];
      for (const k of Object.keys(m.kinds)) into.kinds[k] += m.kinds[k];
    } catch {
      // ended meanwhile
    }
  }
  return byName;
}

async function run(emulator) {
  const stand = await startProgram(program, { emulator });
  const stages = {};
  try {
    await everyPageDrawn(stand.session, 2);
    await sleep(2000);
    stages['main+tray'] = snapshot(stand.driverPid);
    await stand.waitForPage('zorvik-app://localhost/index.html');
    // The benchmark's round trips and sync, in its order, as bench/bench.mjs makes them.
    const trips = await stand.session.executeAsync(
      `const [cache, done] = arguments;
       (async () => {
         const invoke = window.__ZORVIK__.invoke;
         for (let i = 0; i < 520; i++) await invoke('auth_get', {});
         for (let i = 0; i < 11; i++) await invoke('cache_set', { cache });
         const back = await invoke('cache_get', {});
         done({ lists: back.taskLists.length });
       })().catch((e) => done({ error: String(e) }));`,
      makeCache(lists, perList),
    );
    if (trips.error) throw new Error(trips.error);
    await sleep(500);
    stages['round trips'] = snapshot(stand.driverPid);
    const synced = await stand.session.executeAsync(SYNC_SCRIPT, emulator.origin, 'bench-token');
    if (synced.tasks !== lists * perList) throw new Error(`sync: ${JSON.stringify(synced)}`);
    stages['sync'] = snapshot(stand.driverPid);
    await stand.invoke('open_preferences');
    spawn('xdotool', ['key', '--clearmodifiers', 'ctrl+alt+super+space'], { stdio: 'ignore' });
    await everyPageDrawn(stand.session, 4);
    await sleep(2000);
    stages['4 windows (bench)'] = snapshot(stand.driverPid);
    await sleep(10000);
    stages['+10 s'] = snapshot(stand.driverPid);
    await sleep(20000);
    stages['+30 s'] = snapshot(stand.driverPid);
    return stages;
  } finally {
    await stand.close();
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const mib = (kib) => (kib / 1024).toFixed(1);

checkProgram(program);
const emulator = await startEmulator(seedFor(lists, perList));
const all = [];
try {
  for (let i = 0; i < runs; i++) all.push(await run(emulator));
} finally {
  await emulator.close();
}
if (jsonOut) writeFileSync(jsonOut, JSON.stringify(all, null, 1));

console.log(`Medians of ${runs} run(s), MiB of PSS`);
const names = [...new Set(all.flatMap((r) => Object.values(r).flatMap((s) => Object.keys(s))))];
console.log(['stage', 'process', 'n', 'PSS', 'anon', 'file', 'shmem', '[heap]', 'other anon', 'libs', 'other files'].join('\t'));
for (const stage of Object.keys(all[0])) {
  for (const name of names) {
    const pick = (f) => median(all.map((r) => (r[stage][name] ? f(r[stage][name]) : 0)));
    if (!pick((p) => p.pss)) continue;
    console.log([stage, name, pick((p) => p.count), mib(pick((p) => p.pss)), mib(pick((p) => p.anon)), mib(pick((p) => p.file)), mib(pick((p) => p.shmem)),
      mib(pick((p) => p.kinds.heap)), mib(pick((p) => p.kinds.anon)), mib(pick((p) => p.kinds.libs)), mib(pick((p) => p.kinds.files))].join('\t'));
  }
  // Anonymous memory is the robust figure on a shared machine: a library's
  // pages count towards PSS split among every process that maps them, other
  // programs' included.
  const sum = (f) => median(all.map((r) => Object.values(r[stage]).reduce((s, p) => s + f(p), 0)));
  console.log([stage, 'all', '', mib(sum((p) => p.pss)), mib(sum((p) => p.anon)), mib(sum((p) => p.file)), mib(sum((p) => p.shmem))].join('\t'));
}
