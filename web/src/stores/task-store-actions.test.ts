import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MockInstance } from 'vitest';
import { googleTasksClient } from '@/lib/google-tasks';
import { ApiError } from '@/lib/google-tasks';
import { initialTaskState } from './task-store';
import { deferred, dueIn, ids, list, resetStore, stateFields, store, task, useFixedClock } from './task-store-testing';

// Every client method the store calls fails unless a test says otherwise, so
// nothing reaches a network and an unexpected call shows as a failure.
const METHODS = [
  'getTaskLists',
  'createTaskList',
  'updateTaskList',
  'deleteTaskList',
  'getTasks',
  'getTask',
  'createTask',
  'updateTask',
  'deleteTask',
  'moveTask',
  'clearCompletedTasks',
  'completeTask',
  'uncompleteTask',
  'createSubtask',
  'moveTaskToList',
] as const;
type Method = (typeof METHODS)[number];

let client: Record<Method, MockInstance>;
let consoleError: MockInstance;

const failure = () => new ApiError('service said no', 500, true);

beforeEach(() => {
  useFixedClock();
  client = Object.fromEntries(
    METHODS.map((name) => [name, vi.spyOn(googleTasksClient, name).mockRejectedValue(new Error(`unexpected ${name}`))]),
  ) as unknown as Record<Method, MockInstance>;
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  resetStore({
    taskLists: [list('a'), list('b'), list('c')],
    tasks: {
      a: [task('t1', { due: dueIn(0) }), task('t2', { notes: 'n' }), task('s1', { parent: 't2' }), task('t3')],
      b: [task('b1')],
    },
    selectedListId: 'a',
    selectedTaskId: 't2',
  });
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const entry = (listId: string) => store().tasks[listId] ?? [];

describe('failures', () => {
  // Each action against a service that fails: its error text and console text.
  it.each([
    ['addTask', () => store().addTask('a', { title: 'x' }).catch(() => undefined), 'createTask', 'Failed to add task', 'Failed to add task:'],
    ['updateTask', () => store().updateTask('a', 't1', { title: 'x' }), 'updateTask', 'Failed to update task', 'Failed to update task:'],
    ['deleteTask', () => store().deleteTask('a', 't1'), 'deleteTask', 'Failed to delete task', 'Failed to delete task:'],
    ['toggleTaskComplete', () => store().toggleTaskComplete('a', 't1'), 'completeTask', 'Failed to update task', 'Failed to toggle task completion:'],
    ['moveTask', () => store().moveTask('a', 't3', null, 't1'), 'moveTask', 'Failed to move task', 'Failed to move task:'],
    ['moveTaskToList', () => store().moveTaskToList('a', 't1', 'b'), 'moveTaskToList', 'Failed to move task to list', 'Failed to move task to list:'],
    ['addSubtask', () => store().addSubtask('a', 't2', 'x'), 'createSubtask', 'Failed to add subtask', 'Failed to add subtask:'],
    ['updateSubtask', () => store().updateSubtask('a', 's1', 'x'), 'updateTask', 'Failed to update subtask', 'Failed to update subtask:'],
    ['toggleSubtaskComplete', () => store().toggleSubtaskComplete('a', 's1'), 'completeTask', 'Failed to update subtask', 'Failed to toggle subtask completion:'],
    ['deleteSubtask', () => store().deleteSubtask('a', 's1'), 'deleteTask', 'Failed to delete subtask', 'Failed to delete subtask:'],
    ['reorderSubtask', () => store().reorderSubtask('a', 's1', 't2', null), 'moveTask', 'Failed to reorder subtask', 'Failed to reorder subtask:'],
    ['addTaskList', () => store().addTaskList('x'), 'createTaskList', 'Failed to add list', 'Failed to add list:'],
    ['updateTaskList', () => store().updateTaskList('a', 'x'), 'updateTaskList', 'Failed to update list', 'Failed to update list:'],
    ['deleteTaskList', () => store().deleteTaskList('c'), 'deleteTaskList', 'Failed to delete list', 'Failed to delete list:'],
    ['clearCompleted', () => store().clearCompleted('a'), 'clearCompletedTasks', 'Failed to clear completed tasks', 'Failed to clear completed tasks:'],
  ] as const)('%s sets its error and logs the message only', async (_name, act, method, errorText, consoleText) => {
    client[method].mockRejectedValue(failure());
    const before = { tasks: store().tasks, taskLists: store().taskLists };
    await act();
    expect(store().error).toBe(errorText);
    expect(store().isLoading).toBe(false);
    expect(consoleError).toHaveBeenCalledWith(consoleText, 'service said no');
    expect({ tasks: store().tasks, taskLists: store().taskLists }).toEqual(before);
  });

  it('addTask passes its failure on to the caller', async () => {
    client.createTask.mockRejectedValue(failure());
    await expect(store().addTask('a', { title: 'x' })).rejects.toThrow('service said no');
    expect(ids(entry('a'))).toEqual(['t1', 't2', 's1', 't3']);
  });
});

describe('rollbacks', () => {
  // A failed optimistic action stores its snapshot back whole, so what another
  // action or a sync put into the same entry (or into the lists) while the
  // call was open is gone again locally. The selection is not restored.
  const addTaskToA = async () => {
    client.createTask.mockResolvedValue(task('new'));
    await store().addTask('a', { title: 'new' });
  };
  const syncA = () => store().setTasks('a', [task('fresh'), task('t2', { title: 'synced' })]);
  const addList = async () => {
    client.createTaskList.mockResolvedValue(list('d'));
    await store().addTaskList('d');
  };
  it.each([
    ['updateTask', 'updateTask', () => store().updateTask('a', 't2', { title: 'x' }), addTaskToA, 't2'],
    ['deleteTask', 'deleteTask', () => store().deleteTask('a', 't2'), syncA, null],
    ['moveTask', 'moveTask', () => store().moveTask('a', 't3', null, null), addTaskToA, 't2'],
    ['moveTaskToList', 'moveTaskToList', () => store().moveTaskToList('a', 't2', 'b'), syncA, null],
    ['updateSubtask', 'updateTask', () => store().updateSubtask('a', 's1', 'x'), addTaskToA, 't2'],
    ['toggleSubtaskComplete', 'completeTask', () => store().toggleSubtaskComplete('a', 's1'), syncA, 't2'],
    ['deleteSubtask', 'deleteTask', () => store().deleteSubtask('a', 's1'), addTaskToA, 't2'],
    ['updateTaskList', 'updateTaskList', () => store().updateTaskList('b', 'x'), addList, 't2'],
    ['deleteTaskList', 'deleteTaskList', () => store().deleteTaskList('c'), addList, 't2'],
  ] as const)('%s puts back the whole snapshot, undoing changes made meanwhile', async (_name, method, act, meanwhile, selected) => {
    const before = { tasks: store().tasks, taskLists: store().taskLists };
    const call = deferred<never>();
    client[method].mockReturnValue(call.promise);
    const pending = act();
    await meanwhile();
    call.reject(failure());
    await pending;
    expect({ tasks: store().tasks, taskLists: store().taskLists }).toEqual(before);
    expect(store().selectedTaskId).toBe(selected);
  });
});

describe('task actions', () => {
  it.each([
    [{ title: 'Buy milk', notes: 'two', due: dueIn(1) }, { title: 'Buy milk', notes: 'two', due: dueIn(1) }],
    [{}, { title: '' }],
    [{ title: '', notes: '', due: '' }, { title: '' }],
  ])('addTask sends %j as %j and puts the reply first', async (fields, body) => {
    client.createTask.mockImplementation(async () => {
      expect(store().isLoading).toBe(true);
      return task('created');
    });
    await expect(store().addTask('b', fields)).resolves.toEqual(task('created'));
    expect(client.createTask).toHaveBeenCalledWith('b', body);
    expect(ids(entry('b'))).toEqual(['created', 'b1']);
    expect([store().isLoading, store().selectedListId, store().selectedTaskId]).toEqual([false, 'a', 't2']);
  });

  it('updateTask removes a nulled due date at once, sends the null and takes the reply', async () => {
    const reply = deferred<ReturnType<typeof task>>();
    client.updateTask.mockReturnValue(reply.promise);
    const pending = store().updateTask('a', 't1', { due: null, notes: 'later' });
    expect(entry('a')[0]).toEqual(task('t1', { notes: 'later' }));
    expect(client.updateTask).toHaveBeenCalledWith('a', 't1', { due: null, notes: 'later' });
    reply.resolve(task('t1', { notes: 'later', etag: 'v2' }));
    await pending;
    expect(entry('a')[0]).toEqual(task('t1', { notes: 'later', etag: 'v2' }));
  });

  it('toggleTaskComplete waits for both calls and then takes the task read back', async () => {
    const completion = deferred<ReturnType<typeof task>>();
    client.completeTask.mockReturnValue(completion.promise);
    client.getTask.mockResolvedValue(task('t1', { status: 'completed', completed: 'now' }));
    const pending = store().toggleTaskComplete('a', 't1');
    expect(entry('a')[0].status).toBe('needsAction');
    completion.resolve(task('t1'));
    await pending;
    expect(entry('a')[0]).toEqual(task('t1', { status: 'completed', completed: 'now' }));

    client.uncompleteTask.mockResolvedValue(task('t1'));
    client.getTask.mockResolvedValue(task('t1'));
    await store().toggleTaskComplete('a', 't1');
    expect(client.uncompleteTask).toHaveBeenCalledWith('a', 't1');
    await store().toggleTaskComplete('a', 'missing');
    expect(client.getTask).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['succeeds', true, ['q', 'r']],
    ['fails', false, ['p', 's1', 'q', 's2', 'r']],
  ])('deleteTask takes the task and its sub-tasks out at once, and keeps them out when it %s', async (_label, ok, left) => {
    // Google deletes the sub-tasks with their parent; the list's count is its open tasks of every depth.
    resetStore({
      tasks: { a: [task('p'), task('s1', { parent: 'p' }), task('q'), task('s2', { parent: 'p', status: 'completed' }), task('r', { parent: 'q' })] },
      selectedTaskId: 'p',
    });
    const removal = deferred<undefined>();
    client.deleteTask.mockReturnValue(removal.promise);
    const pending = store().deleteTask('a', 'p');
    expect([ids(entry('a')), store().selectedTaskId]).toEqual([['q', 'r'], null]);
    if (ok) removal.resolve(undefined);
    else removal.reject(failure());
    await pending;
    // Only the parent is sent: the service takes its sub-tasks along by itself.
    expect(client.deleteTask.mock.calls).toEqual([['a', 'p']]);
    expect([ids(entry('a')), store().selectedTaskId]).toEqual([left, null]);
  });

  it.each([
    ['a sub-task of the deleted task', 's1', null],
    ['another task', 't3', 't3'],
  ])('deleteTask with %s selected clears the selection only when it leaves', async (_label, selected, after) => {
    resetStore({ tasks: { a: [task('t2'), task('s1', { parent: 't2' }), task('t3'), task('s3', { parent: 't3' })] }, selectedTaskId: selected });
    client.deleteTask.mockResolvedValue(undefined);
    await store().deleteTask('a', 't2');
    expect([ids(entry('a')), store().selectedTaskId]).toEqual([['t3', 's3'], after]);
  });

  it.each([
    ['after the previous task', 't1', ['t1', 't3', 't2', 's1']],
    ['first for an unknown previous task', 'gone', ['t3', 't1', 't2', 's1']],
    ['first without a previous task', null, ['t3', 't1', 't2', 's1']],
  ])('moveTask places the task %s and merges the reply', async (_label, previous, expected) => {
    client.moveTask.mockResolvedValue({ id: 't3', position: '0009' });
    await store().moveTask('a', 't3', null, previous);
    expect(ids(entry('a'))).toEqual(expected);
    expect(client.moveTask).toHaveBeenCalledWith('a', 't3', undefined, previous ?? undefined);
    expect(entry('a').find((t) => t.id === 't3')).toEqual(task('t3', { position: '0009' }));
  });

  it('moveTask puts the task back in its place on failure', async () => {
    client.moveTask.mockRejectedValue(failure());
    await store().moveTask('a', 't3', null, null);
    expect(ids(entry('a'))).toEqual(['t1', 't2', 's1', 't3']);
  });

  it('moveTaskToList takes the sub-tasks along, selects the target list and then the moved task', async () => {
    const move = deferred<ReturnType<typeof task>>();
    client.moveTaskToList.mockReturnValue(move.promise);
    const pending = store().moveTaskToList('a', 't2', 'b');
    expect([store().selectedListId, store().selectedTaskId]).toEqual(['b', null]);
    expect(ids(entry('a'))).toEqual(['t1', 't3']);
    // A list load that the new selection started may bring the moved tasks in first.
    store().setTasks('b', [task('t2'), task('s1', { parent: 't2' }), task('b1')]);
    move.resolve(task('t2', { notes: 'n', position: '0001' }));
    await pending;
    expect(ids(entry('b'))).toEqual(['t2', 's1', 'b1']);
    expect(entry('b')[0].position).toBe('0001');
    expect(store().selectedTaskId).toBe('t2');
  });

  it('moveTaskToList returns to the source list on failure and ignores a move within one list', async () => {
    await store().moveTaskToList('a', 't2', 'a');
    expect(client.moveTaskToList).not.toHaveBeenCalled();
    client.moveTaskToList.mockRejectedValue(failure());
    await store().moveTaskToList('a', 't2', 'b');
    expect([store().selectedListId, store().selectedTaskId]).toEqual(['a', null]);
    expect(ids(entry('a'))).toEqual(['t1', 't2', 's1', 't3']);
  });
});

describe('edits of one task', () => {
  // Each call of the service's updateTask is held open until the test answers it.
  function heldUpdates() {
    const calls: { args: unknown[]; answer: ReturnType<typeof deferred<ReturnType<typeof task>>> }[] = [];
    client.updateTask.mockImplementation((...args: unknown[]) => {
      const answer = deferred<ReturnType<typeof task>>();
      calls.push({ args, answer });
      return answer.promise;
    });
    return calls;
  }
  const shownTitle = (id: string) => entry('a').find((t) => t.id === id)?.title;

  it.each([
    ['both answered', [true, true], 'B', 'B', [true, true]],
    ['the first refused', [false, true], 'B', 'B', [false, true]],
    ['the second refused', [true, false], 'A', 'A', [true, false]],
    ['both refused', [false, false], 't1', 't1', [false, false]],
  ] as const)('go to Google one after another, and an older answer never shows an older text: %s', async (_case, outcomes, shownAfter, _google, saved) => {
    const calls = heldUpdates();
    const first = store().updateTask('a', 't1', { title: 'A' });
    const second = store().updateTask('a', 't1', { title: 'B' });
    expect(shownTitle('t1')).toBe('B');
    // The second edit waits for the first one's answer.
    expect(calls.map((call) => call.args)).toEqual([['a', 't1', { title: 'A' }]]);
    if (outcomes[0]) calls[0].answer.resolve(task('t1', { title: 'A', etag: 'e1' }));
    else calls[0].answer.reject(failure());
    await first;
    // Neither the answer nor the rollback puts back a text older than the last one typed.
    expect(shownTitle('t1')).toBe('B');
    await vi.waitFor(() => expect(calls).toHaveLength(2));
    expect(calls[1].args).toEqual(['a', 't1', { title: 'B' }]);
    if (outcomes[1]) calls[1].answer.resolve(task('t1', { title: 'B', etag: 'e2' }));
    else calls[1].answer.reject(failure());
    expect([await first, await second]).toEqual(saved);
    // A refused edit leaves what Google last confirmed.
    expect(shownTitle('t1')).toBe(shownAfter);
  });

  it('of different tasks do not wait for one another, and sub-task titles wait their turn too', async () => {
    const calls = heldUpdates();
    void store().updateTask('a', 't1', { notes: 'one' });
    void store().updateTask('a', 't2', { notes: 'two' });
    void store().updateSubtask('a', 's1', 'Sub');
    void store().updateTask('a', 's1', { notes: 'sub notes' });
    expect(calls.map((call) => call.args[1])).toEqual(['t1', 't2', 's1']);
    calls[2].answer.resolve(task('s1', { title: 'Sub', parent: 't2' }));
    await vi.waitFor(() => expect(calls).toHaveLength(4));
    expect(calls[3].args).toEqual(['a', 's1', { notes: 'sub notes' }]);
    // Every edit answered, so that no later test's edit waits behind these.
    for (const call of calls) call.answer.resolve(task(call.args[1] as string));
    await vi.waitFor(() => expect(store().tasks.a.find((t) => t.id === 's1')?.notes).toBeUndefined());
  });
});

describe('sub-task actions', () => {
  it('addSubtask ignores a blank title and sends any other untrimmed, reply last', async () => {
    await store().addSubtask('a', 't2', '   ');
    expect(client.createSubtask).not.toHaveBeenCalled();
    client.createSubtask.mockResolvedValue(task('s2', { parent: 't2' }));
    await store().addSubtask('a', 't2', '  check  ');
    // It follows the parent's last sub-task, so that Google keeps it last too.
    expect(client.createSubtask).toHaveBeenCalledWith('a', 't2', { title: '  check  ' }, 's1');
    expect(ids(entry('a')).at(-1)).toBe('s2');
    client.createSubtask.mockResolvedValue(task('s3', { parent: 't1' }));
    await store().addSubtask('a', 't1', 'first one');
    expect(client.createSubtask).toHaveBeenLastCalledWith('a', 't1', { title: 'first one' }, undefined);
  });

  it('toggleSubtaskComplete changes the sub-task at once and back on failure', async () => {
    const completion = deferred<never>();
    client.completeTask.mockReturnValue(completion.promise);
    const pending = store().toggleSubtaskComplete('a', 's1');
    expect(entry('a')[2]).toEqual(task('s1', { parent: 't2', status: 'completed', completed: new Date().toISOString() }));
    completion.reject(failure());
    await pending;
    expect(entry('a')[2]).toEqual(task('s1', { parent: 't2' }));

    resetStore({ tasks: { a: [task('s1', { parent: 't2', status: 'completed', completed: 'then' })] } });
    client.uncompleteTask.mockResolvedValue(task('s1'));
    await store().toggleSubtaskComplete('a', 's1');
    expect(entry('a')[0]).toEqual(task('s1', { parent: 't2' }));
  });

  it('updateSubtask keeps the entry\'s order and ignores the reply', async () => {
    await store().updateSubtask('a', 's1', ' ');
    expect(client.updateTask).not.toHaveBeenCalled();
    client.updateTask.mockResolvedValue(task('s1', { title: 'ignored reply' }));
    await store().updateSubtask('a', 's1', 'Renamed');
    expect(entry('a')[2].title).toBe('Renamed');
    expect(client.updateTask).toHaveBeenCalledWith('a', 's1', { title: 'Renamed' });
  });

  it.each([
    ['first', 's3', null, ['p', 's3', 's1', 's2', 'q']],
    ['after another sub-task', 's1', 's2', ['p', 's2', 's1', 's3', 'q']],
  ])('reorderSubtask puts a sub-task %s in the entry at once and takes the reply', async (_where, moved, previous, order) => {
    const subtasks = ['s1', 's2', 's3'].map((id) => task(id, { parent: 'p' }));
    resetStore({ tasks: { a: [task('p'), ...subtasks, task('q')] } });
    const move = deferred<ReturnType<typeof task>>();
    client.moveTask.mockReturnValue(move.promise);
    const pending = store().reorderSubtask('a', moved, 'p', previous);
    expect(ids(entry('a'))).toEqual(order);
    expect(client.moveTask).toHaveBeenCalledWith('a', moved, 'p', previous ?? undefined);
    move.resolve(task(moved, { parent: 'p', position: '2' }));
    await pending;
    expect(ids(entry('a'))).toEqual(order);
    expect(entry('a').find((t) => t.id === moved)?.position).toBe('2');
  });

  it('reorderSubtask puts the old order back when Google refuses', async () => {
    resetStore({ tasks: { a: [task('p'), task('s1', { parent: 'p' }), task('s2', { parent: 'p' })] } });
    client.moveTask.mockRejectedValue(failure());
    await store().reorderSubtask('a', 's2', 'p', null);
    expect(ids(entry('a'))).toEqual(['p', 's1', 's2']);
    expect(store().error).toBe('Failed to reorder subtask');
  });

  it('deleteSubtask leaves the selection alone', async () => {
    client.deleteTask.mockResolvedValue(undefined);
    await store().deleteSubtask('a', 's1');
    expect(ids(entry('a'))).toEqual(['t1', 't2', 't3']);
    expect(store().selectedTaskId).toBe('t2');
  });
});

describe('list actions', () => {
  it('addTaskList appends the reply without selecting it or giving it an entry', async () => {
    client.createTaskList.mockResolvedValue(list('d', 'New'));
    await store().addTaskList('New');
    expect(ids(store().taskLists)).toEqual(['a', 'b', 'c', 'd']);
    expect([store().selectedListId, 'd' in store().tasks]).toEqual(['a', false]);
  });

  it('updateTaskList renames at once and back on failure', async () => {
    const rename = deferred<never>();
    client.updateTaskList.mockReturnValue(rename.promise);
    const pending = store().updateTaskList('b', 'Renamed');
    expect(store().taskLists[1].title).toBe('Renamed');
    rename.reject(failure());
    await pending;
    expect(store().taskLists[1].title).toBe('b');
  });

  it.each([
    ['succeeds', true, ['b', 'c'], 0],
    ['fails', false, ['a', 'b', 'c'], 1],
  ])('deleteTaskList takes the list and its tasks out at once and clears their selection when it %s', async (_label, ok, lists, todayCount) => {
    const removal = deferred<undefined>();
    client.deleteTaskList.mockReturnValue(removal.promise);
    const pending = store().deleteTaskList('a');
    expect([ids(store().taskLists), 'a' in store().tasks, store().getFilterCount('today')]).toEqual([['b', 'c'], false, 0]);
    expect([store().selectedListId, store().selectedTaskId]).toEqual([null, null]);
    if (ok) removal.resolve(undefined);
    else removal.reject(failure());
    await pending;
    expect(ids(store().taskLists)).toEqual(lists);
    // A failed delete brings the tasks back with the list; the selection stays cleared.
    expect(store().getFilterCount('today')).toBe(todayCount);
    expect([store().selectedListId, store().selectedTaskId]).toEqual([null, null]);
  });

  it('deleteTaskList keeps a selected task of another list', async () => {
    client.deleteTaskList.mockResolvedValue(undefined);
    await store().deleteTaskList('b');
    expect([ids(store().taskLists), Object.keys(store().tasks), store().selectedTaskId]).toEqual([['a', 'c'], ['a'], 't2']);
  });

  it('clearCompleted reloads the list after the service cleared it', async () => {
    client.clearCompletedTasks.mockResolvedValue(undefined);
    client.getTasks.mockResolvedValue([task('t1')]);
    await store().clearCompleted('a');
    expect(client.getTasks).toHaveBeenCalledWith('a', true, true);
    expect(ids(entry('a'))).toEqual(['t1']);
  });
});

describe('replies that arrive after a sign-out', () => {
  // The service answers (or fails) only after `reset` has emptied the store:
  // neither the reply, nor a rollback, nor an error text may come back.
  it.each([
    ['addTask', 'createTask', 'resolve', () => store().addTask('a', { title: 'x' })],
    ['updateTask', 'updateTask', 'reject', () => store().updateTask('a', 't1', { title: 'x' })],
    ['deleteTask', 'deleteTask', 'reject', () => store().deleteTask('a', 't1')],
    ['moveTaskToList', 'moveTaskToList', 'resolve', () => store().moveTaskToList('a', 't1', 'b')],
    ['addTaskList', 'createTaskList', 'resolve', () => store().addTaskList('x')],
    ['deleteTaskList', 'deleteTaskList', 'reject', () => store().deleteTaskList('c')],
    ['clearCompleted', 'clearCompletedTasks', 'resolve', () => store().clearCompleted('a')],
  ] as const)('%s leaves the emptied store alone', async (_name, method, outcome, act) => {
    const reply = deferred<unknown>();
    client[method].mockReturnValue(reply.promise);
    client.getTasks.mockResolvedValue([task('old')]);
    const pending = act().catch(() => undefined);
    store().reset();
    if (outcome === 'resolve') reply.resolve(task('created'));
    else reply.reject(failure());
    await pending;
    expect(stateFields()).toEqual(initialTaskState);
    expect(client.getTasks).not.toHaveBeenCalled();
  });
});
