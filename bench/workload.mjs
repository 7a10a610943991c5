// What the benchmarks ask of the program and its pages, shared by bench.mjs
// and memory.mjs: the task cache of the round trips, the emulator's seed, the
// page's full sync, the wait for every window's page, and the processes a
// driver started.
import { readFileSync, readdirSync } from 'node:fs';
import { waitFor } from '../tests/e2e/lib/stand.mjs';

export function makeCache(listCount, perList) {
  const taskLists = [];
  const tasks = {};
  for (let l = 0; l < listCount; l++) {
    const id = `list-${l}`;
    taskLists.push({ kind: 'tasks#taskList', id, title: `List ${l}`, updated: '2026-01-01T00:00:00.000Z' });
    tasks[id] = Array.from({ length: perList }, (_, t) => ({
      kind: 'tasks#task',
      id: `${id}-task-${t}`,
      title: `Task ${t} of list ${l}`,
      status: 'needsAction',
      position: String(t).padStart(20, '0'),
      notes: 'Some notes that a task might carry along.',
      due: '2026-06-01T00:00:00.000Z',
      updated: '2026-01-01T00:00:00.000Z',
    }));
  }
  return { taskLists, tasks, lastSync: Date.now() };
}

// The command round trips, as the body of an async function in which
// `invoke(cmd, args)` is the page's command call and `cache`, `authCalls` and
// `setCalls` are defined: warm-up calls, then the means of many sequential
// calls (the page's timer is clamped, so one call cannot be timed), left in
// `auth` and `set`.
export const ROUND_TRIPS = `
  for (let i = 0; i < 20; i++) await invoke('auth_get', {});
  let t = performance.now();
  for (let i = 0; i < authCalls; i++) await invoke('auth_get', {});
  const auth = (performance.now() - t) / authCalls;
  await invoke('cache_set', { cache });
  t = performance.now();
  for (let i = 0; i < setCalls; i++) await invoke('cache_set', { cache });
  const set = (performance.now() - t) / setCalls;`;

// A full sync as the client runs it: the lists, then every list's tasks.
export const SYNC_SCRIPT = `
const [origin, token, done] = arguments;
const get = (path) => fetch(origin + path, { headers: { Authorization: 'Bearer ' + token } }).then((r) => r.json());
const t0 = performance.now();
get('/tasks/v1/users/@me/lists?maxResults=100').then(async (answer) => {
  const lists = answer.items || [];
  let count = 0;
  await Promise.all(lists.map(async (list) => {
    const tasks = await get('/tasks/v1/lists/' + list.id + '/tasks?showCompleted=true&showHidden=true&maxResults=100');
    count += (tasks.items || []).length;
  }));
  done({ ms: performance.now() - t0, lists: lists.length, tasks: count });
}, (error) => done({ error: String(error) }));`;

// The large account beside the benchmark's own: 120 lists (two pages of
// Google's answer) holding 3,000 tasks, one list of 300 (three pages) and
// 22 or 23 in each of the others. `tokens` keeps a signed-in page's token
// pair valid across the emulator's reset.
export const LARGE_ACCOUNT = { lists: 120, tasks: 3000, bigList: 300 };
export function largeAccountSeed({ accessToken, refreshToken }) {
  const { lists, tasks, bigList } = LARGE_ACCOUNT;
  const rest = tasks - bigList;
  const per = Math.floor(rest / (lists - 1));
  const extra = rest - per * (lists - 1);
  return {
    accessTokens: ['bench-token', accessToken],
    refreshTokens: [refreshToken],
    taskLists: Array.from({ length: lists }, (_, l) => ({
      title: `Account list ${l}`,
      tasks: Array.from({ length: l === 0 ? bigList : per + (l <= extra ? 1 : 0) }, (_, t) => ({ title: `Task ${t}` })),
    })),
  };
}

export function seedFor(listCount, perList) {
  return {
    accessTokens: ['bench-token'],
    taskLists: Array.from({ length: listCount }, (_, l) => ({
      title: `List ${l}`,
      tasks: Array.from({ length: perList }, (_, t) => ({ title: `Task ${t}` })),
    })),
  };
}

// Every process below `rootPid`, however deep.
export function descendants(rootPid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  const found = [];
  const walk = (pid) => {
    for (const child of children.get(pid) ?? []) {
      found.push(child);
      walk(child);
    }
  };
  walk(rootPid);
  return found;
}

// Whether a process is gone: ended, or ended and not yet reaped.
function gone(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) === 'Z';
  } catch {
    return true;
  }
}

// Until every process of `pids` has ended, so that a run's processes are not
// still there, mapping the same libraries, during the next run's readings. One
// still there after a minute is ended by force.
export async function untilEnded(what, pids) {
  try {
    await waitFor(`${what} ended`, async () => pids.every(gone), 60000);
  } catch {
    for (const pid of pids.filter((p) => !gone(p))) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // ended meanwhile
      }
    }
    await waitFor(`${what} ended`, async () => pids.every(gone), 60000);
  }
}

// Until at least `count` windows are open and every one's page has drawn its view.
export async function everyPageDrawn(session, count) {
  await waitFor(`${count} pages drawn`, async () => {
    const handles = await session.handles();
    if (handles.length < count) return false;
    for (const h of handles) {
      await session.switchTo(h);
      const drawn = await session.execute(
        'const root = document.getElementById("root"); return document.readyState === "complete" && !!root && root.children.length > 0;',
      );
      if (!drawn) return false;
    }
    return true;
  }, 120000);
}

// Two readings of the memory of a set of processes, in MiB:
// - `pss`, the proportional set size: each page shared with other processes
//   counts as its share, so it moves with whatever else on the machine maps
//   the same libraries;
// - `own`, a figure that no other process changes: the anonymous memory of
//   every process, plus the resident file-backed pages of each file mapping
//   (by device, inode, offset and length) once across the set, at the most
//   that any of its processes has resident. Shared memory (memfd, /dev/shm)
//   is such a file mapping, so a buffer two of the processes share counts once.
export function processesMemory(pids) {
  let pss = 0;
  let anon = 0;
  const files = new Map();
  for (const pid of pids) {
    let text;
    try {
      text = readFileSync(`/proc/${pid}/smaps`, 'utf8');
    } catch {
      continue; // ended meanwhile
    }
    let key = null;
    let rss = 0;
    let anonymous = 0;
    const close = () => {
      if (key !== null) files.set(key, Math.max(files.get(key) ?? 0, rss - anonymous));
    };
    for (const line of text.split('\n')) {
      const head = /^([0-9a-f]+)-([0-9a-f]+) \S+ ([0-9a-f]+) (\S+) (\d+)/.exec(line);
      if (head) {
        close();
        const length = parseInt(head[2], 16) - parseInt(head[1], 16);
        key = head[5] === '0' ? null : `${head[4]}:${head[5]}:${head[3]}:${length}`;
        rss = 0;
        anonymous = 0;
        continue;
      }
      const field = /^(\w+):\s+(\d+) kB/.exec(line);
      if (!field) continue;
      if (field[1] === 'Pss') pss += Number(field[2]);
      else if (field[1] === 'Rss') rss = Number(field[2]);
      else if (field[1] === 'Anonymous') {
        anonymous = Number(field[2]);
        anon += anonymous;
      }
    }
    close();
  }
  let file = 0;
  for (const kib of files.values()) file += kib;
  return { pss: pss / 1024, own: (anon + file) / 1024 };
}

// Other web engines on the machine, outside `ownPids`: processes of
// Chromium, or that map WebKitGTK's library. Their shared pages lower every
// PSS reading of this bench, so a reading they were there for says so.
export function otherEngines(ownPids) {
  const own = new Set(ownPids);
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || own.has(Number(entry))) continue;
    try {
      const comm = readFileSync(`/proc/${entry}/comm`, 'utf8').trim();
      if (/^(chromium|chrome)$/.test(comm)) {
        found.push(comm);
        continue;
      }
      if (readFileSync(`/proc/${entry}/maps`, 'utf8').includes('libwebkit2gtk')) found.push(comm);
    } catch {
      // ended meanwhile, or not ours to read
    }
  }
  return found;
}
