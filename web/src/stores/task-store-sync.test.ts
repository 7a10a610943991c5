import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MockInstance } from 'vitest';
import { resetApiForTests } from '@/lib/bridge';
import { googleTasksClient } from '@/lib/google-tasks';
import { filterAdmits, initialTaskState } from './task-store';
import { SYNC_READS_AT_ONCE } from './task-store-sync';
import { deferred, dueIn, FIXED_NOW, ids, list, resetStore, stateFields, store, task, useFixedClock } from './task-store-testing';

// The cache goes through the real bridge to a stand-in for the shell's
// script interface that keeps the record as JSON text, as the native side does.
let cacheText: string;
let cacheFails: boolean;
// While set, every command waits for it, as a busy native side would.
let cacheGate: Promise<void> | null;
let invoke: MockInstance;
let consoleError: MockInstance;

beforeEach(() => {
  useFixedClock();
  cacheText = JSON.stringify({ taskLists: [], tasks: {}, lastSync: 0 });
  cacheFails = false;
  cacheGate = null;
  const shell = {
    invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
      await cacheGate;
      if (cacheFails) throw 'cache unavailable';
      if (cmd === 'cache_get') return JSON.parse(cacheText);
      if (cmd === 'cache_set') {
        cacheText = JSON.stringify(args.cache);
        return null;
      }
      throw `unknown command ${cmd}`;
    },
    listen: async () => () => undefined,
  };
  invoke = vi.spyOn(shell, 'invoke');
  window.__ZORVIK__ = shell;
  resetApiForTests();
  vi.spyOn(googleTasksClient, 'getTaskLists').mockRejectedValue(new Error('unexpected getTaskLists'));
  vi.spyOn(googleTasksClient, 'getTasks').mockRejectedValue(new Error('unexpected getTasks'));
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  resetStore();
});

afterEach(() => {
  delete window.__ZORVIK__;
  resetApiForTests();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const cached = () => JSON.parse(cacheText);

function serviceHolds(lists: Record<string, ReturnType<typeof task>[] | Error>) {
  vi.mocked(googleTasksClient.getTaskLists).mockResolvedValue(Object.keys(lists).map((id) => list(id)));
  vi.mocked(googleTasksClient.getTasks).mockImplementation(async (listId) => {
    const tasks = lists[listId];
    if (tasks instanceof Error) throw tasks;
    return tasks;
  });
}

describe('syncAll', () => {
  it('replaces lists and tasks, selects the first list and writes the cache', async () => {
    resetStore({
      tasks: { old: [task('o1', { due: dueIn(0) })], a: [task('local-edit')] },
      activeFilter: 'today',
      expandedTasks: { p: false },
    });
    serviceHolds({ a: [task('a1'), task('a2', { parent: 'a1' })], b: [task('b1', { parent: 'p' })] });
    await store().syncAll();

    expect(ids(store().taskLists)).toEqual(['a', 'b']);
    expect(Object.keys(store().tasks).sort()).toEqual(['a', 'b']);
    expect(ids(store().tasks.a)).toEqual(['a1', 'a2']);
    // The deleted list's tasks leave filters and counts.
    expect(store().getFilterCount('today')).toBe(0);
    expect(store()).toMatchObject({ isSyncing: false, error: null, lastSyncTime: FIXED_NOW.getTime(), syncAnswered: true });
    expect(store()).toMatchObject({ selectedListId: 'a', activeFilter: 'today' });
    expect(store().expandedTasks).toEqual({ p: false, a1: true });
    expect(googleTasksClient.getTasks).toHaveBeenCalledWith('a', true, true);
    expect(cached()).toEqual({ taskLists: store().taskLists, tasks: store().tasks, lastSync: FIXED_NOW.getTime() });
  });

  it('shows the lists before their tasks arrive', async () => {
    const tasks = deferred<ReturnType<typeof task>[]>();
    vi.mocked(googleTasksClient.getTaskLists).mockResolvedValue([list('a')]);
    vi.mocked(googleTasksClient.getTasks).mockReturnValue(tasks.promise);
    const pending = store().syncAll();
    await vi.waitFor(() => expect(ids(store().taskLists)).toEqual(['a']));
    expect([store().isSyncing, store().tasks, store().syncAnswered]).toEqual([true, {}, false]);
    tasks.resolve([task('a1')]);
    await pending;
    expect(ids(store().tasks.a)).toEqual(['a1']);
  });

  it.each([
    ['a list that still exists', { selectedListId: 'b', activeFilter: null }, { selectedListId: 'b', activeFilter: null, selectedTaskId: 't' }],
    ['a filter', { selectedListId: null, activeFilter: 'past' }, { selectedListId: null, activeFilter: 'past', selectedTaskId: 't' }],
    ['a vanished list', { selectedListId: 'gone', activeFilter: null }, { selectedListId: 'a', activeFilter: null, selectedTaskId: null }],
    ['a vanished list over a filter', { selectedListId: 'gone', activeFilter: 'all' }, { selectedListId: null, activeFilter: 'all', selectedTaskId: null }],
  ] as const)('a later sync keeps the view of %s, the search and the selected task while they exist', async (_view, view, after) => {
    resetStore({ ...view, lastSyncTime: 1, searchQuery: 'rep', selectedTaskId: 't' });
    serviceHolds({ a: [], b: [task('t')] });
    await store().syncAll();
    expect(store()).toMatchObject({ ...after, searchQuery: 'rep' });
  });

  it('keeps the former tasks and writes no cache when one list cannot be read', async () => {
    resetStore({ taskLists: [list('old')], tasks: { old: [task('o1')] }, lastSyncTime: 5 });
    serviceHolds({ a: [task('a1')], b: new Error('list read failed') });
    await store().syncAll();
    expect(ids(store().taskLists)).toEqual(['a', 'b']);
    expect(ids(store().tasks.old)).toEqual(['o1']);
    expect(store()).toMatchObject({ lastSyncTime: 5, isSyncing: false, syncAnswered: true, error: 'Failed to sync with Google Tasks' });
    expect(consoleError).toHaveBeenCalledWith('Failed to sync:', 'list read failed');
    expect(invoke).not.toHaveBeenCalled();
  });

  it('reads a handful of lists at a time, every list in the end, and no more once one has failed', async () => {
    const listIds = Array.from({ length: 12 }, (_, i) => `l${i}`);
    vi.mocked(googleTasksClient.getTaskLists).mockResolvedValue(listIds.map((id) => list(id)));
    let inFlight = 0;
    let most = 0;
    const started: string[] = [];
    vi.mocked(googleTasksClient.getTasks).mockImplementation(async (listId) => {
      started.push(listId);
      inFlight += 1;
      most = Math.max(most, inFlight);
      await new Promise((resolve) => setTimeout(resolve, 1));
      inFlight -= 1;
      if (listId === failing) throw new Error('list read failed');
      return [task(`${listId}-t`)];
    });
    let failing: string | null = null;
    await store().syncAll();
    expect(Object.keys(store().tasks).sort()).toEqual([...listIds].sort());
    expect(most).toBe(SYNC_READS_AT_ONCE);

    started.length = 0;
    failing = 'l0';
    await store().syncAll();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(store().error).toBe('Failed to sync with Google Tasks');
    // The reads under way when the first failed end; none is started after it.
    expect(started.length).toBeLessThanOrEqual(SYNC_READS_AT_ONCE + 1);
  });

  it('ends normally when the cache cannot be written', async () => {
    serviceHolds({ a: [task('a1')] });
    cacheFails = true;
    await store().syncAll();
    expect(store()).toMatchObject({ isSyncing: false, error: null, selectedListId: 'a' });
    expect(consoleError).toHaveBeenCalledWith('Failed to save to cache:', 'cache unavailable');
  });
});

describe('fetchTasks and fetchTaskLists', () => {
  it('load one entry or the lists, keeping the rest', async () => {
    resetStore({ tasks: { b: [task('b1')] } });
    serviceHolds({ a: [task('a1')] });
    await store().fetchTasks('a');
    expect(Object.keys(store().tasks)).toEqual(['b', 'a']);
    await store().fetchTaskLists();
    expect([ids(store().taskLists), store().selectedListId, store().isLoading]).toEqual([['a'], 'a', false]);
    expect(invoke).not.toHaveBeenCalled();
  });

  it.each([
    ['fetchTasks', () => store().fetchTasks('a'), 'Failed to fetch tasks', 'Failed to fetch tasks:'],
    ['fetchTaskLists', () => store().fetchTaskLists(), 'Failed to fetch lists', 'Failed to fetch lists:'],
  ])('%s reports a failure', async (_name, act, errorText, consoleText) => {
    resetStore({ tasks: { a: [task('a1')] } });
    await act();
    expect([store().error, store().isLoading, ids(store().tasks.a)]).toEqual([errorText, false, ['a1']]);
    expect(consoleError).toHaveBeenCalledWith(consoleText, expect.stringContaining('unexpected'));
  });
});

describe('cache', () => {
  it('carries a sync to a later page through the bridge, list ids unchanged', async () => {
    serviceHolds({ work_list: [task('w1'), task('w2', { parent: 'w1' })], home: [task('h1', { due: dueIn(0) })] });
    await store().syncAll();
    const synced = { taskLists: store().taskLists, tasks: store().tasks, lastSyncTime: store().lastSyncTime };

    resetStore({ selectedListId: 'other', activeFilter: 'past' });
    await store().loadFromCache();
    expect(store()).toMatchObject({ ...synced, selectedListId: 'work_list', activeFilter: 'past' });
    expect(store().expandedTasks).toEqual({ w1: true });
  });

  it('changes nothing for a record without lists, even one holding tasks', async () => {
    cacheText = JSON.stringify({ taskLists: [], tasks: { a: [task('a1')] }, lastSync: 9 });
    resetStore({ selectedListId: 'x' });
    await store().loadFromCache();
    expect(store()).toMatchObject({ ...initialTaskState, selectedListId: 'x' });
  });

  it('logs a failing read without setting an error', async () => {
    cacheFails = true;
    await store().loadFromCache();
    expect(consoleError).toHaveBeenCalledWith('Failed to load from cache:', 'cache unavailable');
    expect(store().error).toBeNull();
  });

  it('writes lastSync 0 before any sync', async () => {
    resetStore({ taskLists: [list('a')], tasks: { a: [] } });
    await store().saveToCache();
    expect(cached()).toEqual({ taskLists: [list('a')], tasks: { a: [] }, lastSync: 0 });
  });
});

describe('reset and demo data', () => {
  it('reset returns to the initial state and leaves the cache alone', async () => {
    store().loadDemoData();
    store().toggleTaskExpanded('x');
    store().setSearchQuery('q');
    store().reset();
    expect(store()).toMatchObject(initialTaskState);
    expect(invoke).not.toHaveBeenCalled();
  });

  it('loadDemoData fills three lists dated from today without calling anything', () => {
    store().loadDemoData();
    const flat = store().getAllTasksFlat();
    const admitted = (filter: 'today' | 'past') => ids(flat.filter((t) => filterAdmits(filter, t)));
    expect(ids(store().taskLists)).toEqual(['demo-list-1', 'demo-list-2', 'demo-list-3']);
    expect(Object.values(store().tasks).flat()).toHaveLength(14);
    expect(store()).toMatchObject({ selectedListId: 'demo-list-1', lastSyncTime: FIXED_NOW.getTime() });
    // Due dates are local calendar dates, so "today" holds in every time zone.
    expect(admitted('today')).toEqual(['demo-task-1', 'demo-task-2', 'demo-task-6', 'demo-task-10']);
    expect(admitted('past')).toEqual(['demo-task-5']);
    expect(store().getFilterCount('tomorrow')).toBe(2);
    expect(store().tasks['demo-list-2'][2].due).toBe(dueIn(7));
    expect(store().tasks['demo-list-2'][3].title).toBe('Read "Atomic Habits"');
    expect(store().expandedTasks).toEqual({ 'demo-task-5': true });
    const [done, doneSub] = [store().tasks['demo-list-1'][3], store().tasks['demo-list-1'][6]];
    expect([done.completed, doneSub.completed, doneSub.status]).toEqual([
      new Date(2026, 2, 9, 23, 30).toISOString(),
      undefined,
      'completed',
    ]);
    expect(store().tasks['demo-list-3'][0]).toMatchObject({ listId: 'demo-list-3', position: '00001' });
    expect(googleTasksClient.getTaskLists).not.toHaveBeenCalled();
    expect(invoke).not.toHaveBeenCalled();
  });
});

describe('work overtaken by a sign-out', () => {
  // Each action is held at one service or cache answer; `reset` runs while it
  // waits, and then the answer arrives (or fails). Nothing of the former
  // account may reach the store or the cache afterwards.
  let held = deferred<void>();
  beforeEach(() => {
    held = deferred<void>();
  });
  const hold = <T>(value: () => T) => held.promise.then(value);
  const lists = [list('old-a'), list('old-b')];
  const answer = () => [task('old-task', { parent: 'old-parent' })];

  it.each([
    ['syncAll, at its list read', () => {
      vi.mocked(googleTasksClient.getTaskLists).mockImplementation(() => hold(() => lists));
      vi.mocked(googleTasksClient.getTasks).mockResolvedValue(answer());
      return store().syncAll();
    }],
    ['syncAll, at its task reads', () => {
      vi.mocked(googleTasksClient.getTaskLists).mockResolvedValue(lists);
      vi.mocked(googleTasksClient.getTasks).mockImplementation(() => hold(answer));
      return store().syncAll();
    }],
    ['syncAll, failing after the sign-out', () => {
      vi.mocked(googleTasksClient.getTaskLists).mockResolvedValue(lists);
      vi.mocked(googleTasksClient.getTasks).mockImplementation(() =>
        hold(() => {
          throw new Error('401');
        }),
      );
      return store().syncAll();
    }],
    ['fetchTasks', () => {
      vi.mocked(googleTasksClient.getTasks).mockImplementation(() => hold(answer));
      return store().fetchTasks('old-a');
    }],
    ['fetchTaskLists', () => {
      vi.mocked(googleTasksClient.getTaskLists).mockImplementation(() => hold(() => lists));
      return store().fetchTaskLists();
    }],
    ['loadFromCache', () => {
      cacheText = JSON.stringify({ taskLists: lists, tasks: { 'old-a': answer() }, lastSync: 7 });
      cacheGate = held.promise;
      return store().loadFromCache();
    }],
  ] as const)('%s writes nothing once reset has run', async (_name, start) => {
    const pending = start();
    await Promise.resolve();
    store().reset();
    held.resolve();
    await pending;
    expect(stateFields()).toEqual(initialTaskState);
    expect(invoke).not.toHaveBeenCalledWith('cache_set', expect.anything());
  });

  it('lets the work begun after the reset fill the store', async () => {
    const first = deferred<ReturnType<typeof list>[]>();
    vi.mocked(googleTasksClient.getTaskLists).mockReturnValueOnce(first.promise);
    const overtaken = store().syncAll();
    store().reset();
    serviceHolds({ new_list: [task('n1')] });
    await store().syncAll();
    first.resolve(lists);
    await overtaken;
    expect([ids(store().taskLists), Object.keys(store().tasks), store().selectedListId]).toEqual([
      ['new_list'],
      ['new_list'],
      'new_list',
    ]);
    expect(cached().taskLists).toEqual([list('new_list')]);
  });
});
