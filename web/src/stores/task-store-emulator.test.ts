import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Task } from '@/lib/google-tasks';
import { googleTasksClient } from '@/lib/google-tasks';
import { startTestEmulator } from '@/testing/emulator';
import type { TestEmulator } from '@/testing/emulator';
import { dueIn, ids, resetStore, store } from './task-store-testing';

// The store's actions against the emulated Google Tasks service over loopback:
// what the store sends (bodies, queries, a null due date) is what the service
// receives, and what it shows is what the service answered.

interface DumpedList {
  id: string;
  title: string;
  tasks: (Task & { hidden?: boolean })[];
}

let emulator: TestEmulator;
const defaultBaseUrl = googleTasksClient.client.defaults.baseURL;

beforeAll(async () => {
  emulator = await startTestEmulator();
  googleTasksClient.client.defaults.baseURL = emulator.tasksApiUrl;
});

afterAll(async () => {
  googleTasksClient.client.defaults.baseURL = defaultBaseUrl;
  googleTasksClient.clearAccessToken();
  await emulator.close();
});

beforeEach(async () => {
  await emulator.reset({
    taskLists: [
      {
        id: 'work',
        title: 'Work',
        tasks: [
          { id: 'report', title: 'Write report', due: dueIn(0, new Date()), notes: 'Q1' },
          { id: 'review', title: 'Review', status: 'completed', completed: '2026-03-01T10:00:00.000Z' },
          { id: 'step', title: 'First step', parent: 'report' },
          { id: 'call', title: 'Call' },
        ],
      },
      { id: 'home', title: 'Home', tasks: [{ id: 'milk', title: 'Milk' }] },
    ],
  });
  googleTasksClient.setAccessToken((await emulator.signIn()).accessToken);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  resetStore();
  await store().syncAll();
});

afterEach(() => {
  vi.restoreAllMocks();
});

async function serviceList(listId: string): Promise<DumpedList | undefined> {
  const dump = (await emulator.control('GET', 'state')) as { taskLists: DumpedList[] };
  return dump.taskLists.find((list) => list.id === listId);
}

async function serviceTask(listId: string, taskId: string) {
  return (await serviceList(listId))?.tasks.find((task) => task.id === taskId);
}

const entry = (listId: string) => store().tasks[listId] ?? [];

describe('against the emulated service', () => {
  it('syncs every list with completed and hidden tasks', async () => {
    expect(ids(store().taskLists)).toEqual(['work', 'home']);
    expect(ids(entry('work')).sort()).toEqual(['call', 'report', 'review', 'step']);
    expect(store()).toMatchObject({ selectedListId: 'work', error: null, isSyncing: false });
    const reads = (await emulator.requests()).filter((request) => request.path.endsWith('/tasks'));
    expect(reads.map((request) => request.search)).toEqual([
      '?showCompleted=true&showHidden=true&maxResults=100',
      '?showCompleted=true&showHidden=true&maxResults=100',
    ]);
  });

  it('keeps Google\'s order of positions when the answer lists the tasks in reverse', async () => {
    await emulator.control('PUT', 'config', { pageOrder: 'reversed' });
    await store().syncAll();
    expect(ids(entry('work'))).toEqual(['report', 'step', 'review', 'call']);
    await store().fetchTasks('work');
    expect(ids(entry('work'))).toEqual(['report', 'step', 'review', 'call']);
    // A new sub-task follows the last one in Google's order; a new task stands where Google put it.
    await store().addSubtask('work', 'report', 'Second step');
    expect((await emulator.requests()).at(-1)?.search).toBe('?parent=report&previous=step');
    await store().addTask('work', { title: 'New' });
    // The list's top-level tasks and the sub-tasks, each as the pane shows them.
    const shown = () => [
      store().getFilteredTasks().map((task) => task.title),
      store().getSubtasks('work', 'report').map((task) => task.title),
    ];
    const beforeReading = shown();
    await store().fetchTasks('work');
    expect(beforeReading).toEqual(shown());
    expect(shown()).toEqual([
      ['New', 'Write report', 'Review', 'Call'],
      ['First step', 'Second step'],
    ]);
  });

  it('reads every list of an account of 120 and every task of a list of 300', async () => {
    await emulator.reset({
      taskLists: Array.from({ length: 120 }, (_, l) => ({
        id: `list-${l}`,
        title: `List ${l}`,
        tasks: Array.from({ length: l === 7 ? 300 : 2 }, (_, t) => ({ id: `l${l}-t${t}`, title: `Task ${t}` })),
      })),
    });
    googleTasksClient.setAccessToken((await emulator.signIn()).accessToken);
    await store().syncAll();
    expect(store().taskLists).toHaveLength(120);
    expect(Object.keys(store().tasks)).toHaveLength(120);
    expect(entry('list-7')).toHaveLength(300);
    expect(store().getFilterCount('all')).toBe(119 * 2 + 300);
    expect(store().error).toBeNull();
  });

  it('shows a task completed in Google\'s own apps among the completed, with its sub-task', async () => {
    expect(store().getFilterCount('all')).toBe(3);
    await emulator.control('POST', 'complete-in-google', { listId: 'work', taskId: 'report' });
    await store().syncAll();
    expect(entry('work').find((task) => task.id === 'report')).toMatchObject({ status: 'completed', hidden: true });
    expect(entry('work').find((task) => task.id === 'step')).toMatchObject({ parent: 'report' });
    expect(store().getFilterCount('today')).toBe(0);
    expect(store().getFilterCount('all')).toBe(2);
  });

  it('holds a sync through a 403 rate limit on one list', async () => {
    await emulator.addFaults({
      method: 'GET',
      path: '/tasks/v1/lists/home/tasks',
      status: 403,
      reason: 'rateLimitExceeded',
      headers: { 'Retry-After': '0' },
    });
    await store().syncAll();
    expect(store().error).toBeNull();
    expect(ids(entry('home'))).toEqual(['milk']);
    const homeReads = (await emulator.requests()).filter((request) => request.path === '/tasks/v1/lists/home/tasks');
    expect(homeReads.map((request) => request.status)).toEqual([200, 403, 200]);
  });

  it.each([
    ['addTask', 'Failed to add task', '/tasks/v1/lists/home/tasks', () => store().addTask('home', { title: 'Once' }).catch(() => undefined)],
    ['addSubtask', 'Failed to add subtask', '/tasks/v1/lists/home/tasks', () => store().addSubtask('home', 'milk', 'Once')],
    ['addTaskList', 'Failed to add list', '/tasks/v1/users/@me/lists', () => store().addTaskList('Once')],
  ])('%s whose answer is lost makes the item once, shown once after the list is read again', async (_action, error, path, act) => {
    await emulator.addFaults({ method: 'POST', path, dropAnswer: true });
    await act();
    expect(store().error).toBe(error);
    const shown = () =>
      path.includes('/users/') ? store().taskLists.filter((item) => item.title === 'Once') : entry('home').filter((item) => item.title === 'Once');
    await vi.waitFor(() => expect(shown()).toHaveLength(1));
    expect(store().error).toBe(error);
    const posts = (await emulator.requests()).filter((request) => request.method === 'POST' && request.path === path);
    expect(posts).toHaveLength(1);
    const dump = (await emulator.control('GET', 'state')) as { taskLists: DumpedList[] };
    const made = path.includes('/users/')
      ? dump.taskLists.filter((item) => item.title === 'Once')
      : (dump.taskLists.find((item) => item.id === 'home')?.tasks ?? []).filter((item) => item.title === 'Once');
    expect(made).toHaveLength(1);
  });

  it('keeps the former tasks when one list cannot be read', async () => {
    await emulator.addFaults({ method: 'GET', path: '/tasks/v1/lists/home/tasks', status: 404 });
    const before = store().tasks;
    await store().syncAll();
    expect(store().tasks).toBe(before);
    expect(store().error).toBe('Failed to sync with Google Tasks');
  });

  it('adds a task with exactly the given fields and shows the service\'s copy first', async () => {
    const due = dueIn(1, new Date());
    await store().addTask('home', { title: 'Bread', due });
    const created = entry('home')[0];
    expect(created).toMatchObject({ title: 'Bread', due, status: 'needsAction' });
    expect(await serviceTask('home', created.id)).toMatchObject({ title: 'Bread', due });
    expect((await serviceTask('home', created.id))?.notes).toBeUndefined();
  });

  it('removes a due date on the service with a null and takes the reply', async () => {
    await store().updateTask('work', 'report', { due: null });
    expect((await serviceTask('work', 'report'))?.due).toBeUndefined();
    const local = entry('work').find((task) => task.id === 'report');
    expect(local).not.toHaveProperty('due');
    expect(local).toMatchObject({ title: 'Write report', notes: 'Q1', etag: expect.any(String) });
  });

  it('completes and reopens a task, showing what the service read back', async () => {
    await store().toggleTaskComplete('work', 'call');
    const completed = await serviceTask('work', 'call');
    expect(completed).toMatchObject({ status: 'completed', completed: expect.any(String) });
    expect(entry('work').find((task) => task.id === 'call')).toMatchObject({ status: 'completed' });
    await store().toggleTaskComplete('work', 'call');
    expect(await serviceTask('work', 'call')).toMatchObject({ status: 'needsAction' });
    expect(entry('work').find((task) => task.id === 'call')?.completed).toBeUndefined();
  });

  it('moves a task after another one and sends only the previous task', async () => {
    await store().moveTask('work', 'call', null, 'report');
    const move = (await emulator.requests()).at(-1);
    expect(move).toMatchObject({ method: 'POST', path: '/tasks/v1/lists/work/tasks/call/move', search: '?previous=report' });
    const order = (await serviceList('work'))?.tasks.filter((task) => !task.parent).map((task) => task.id);
    expect(order?.indexOf('call')).toBe((order?.indexOf('report') ?? -2) + 1);
  });

  it('moves a task to another list with its sub-task, selecting the moved task', async () => {
    await store().moveTaskToList('work', 'report', 'home');
    expect(ids(entry('home'))).toEqual(['report', 'step', 'milk']);
    expect(ids(entry('work'))).toEqual(['review', 'call']);
    expect(store()).toMatchObject({ selectedListId: 'home', selectedTaskId: 'report', error: null });
    expect(await serviceList('work')).toMatchObject({ tasks: [expect.objectContaining({ id: 'review' }), expect.objectContaining({ id: 'call' })] });
    expect(await serviceTask('home', 'report')).toMatchObject({ title: 'Write report', notes: 'Q1', due: dueIn(0, new Date()) });
    expect(await serviceTask('home', 'step')).toMatchObject({ title: 'First step', parent: 'report' });
  });

  it('adds and reorders sub-tasks under their parent in the order Google keeps', async () => {
    const googleOrder = async () =>
      (await serviceList('work'))?.tasks.filter((task) => task.parent === 'report').map((task) => task.id);
    await store().addSubtask('work', 'report', ' Second step ');
    const added = entry('work').at(-1) as Task;
    expect(added).toMatchObject({ title: ' Second step ', parent: 'report' });
    expect((await emulator.requests()).at(-1)?.search).toBe('?parent=report&previous=step');
    expect(await googleOrder()).toEqual(ids(store().getSubtasks('work', 'report')));
    await store().reorderSubtask('work', added.id, 'report', null);
    expect((await emulator.requests()).at(-1)?.search).toBe('?parent=report');
    expect(await googleOrder()).toEqual([added.id, 'step']);
    expect(ids(store().getSubtasks('work', 'report'))).toEqual([added.id, 'step']);
    await store().syncAll();
    expect(ids(store().getSubtasks('work', 'report'))).toEqual([added.id, 'step']);
  });

  it('clears completed tasks on the service and reloads the list, hidden ones among the completed', async () => {
    // Google marks cleared tasks hidden, as it marks the tasks that its own
    // apps complete; the store reads hidden tasks, so both stand among the completed.
    await store().clearCompleted('work');
    expect((await serviceTask('work', 'review'))?.hidden).toBe(true);
    expect(entry('work').find((task) => task.id === 'review')).toMatchObject({ status: 'completed', hidden: true });
    const reads = (await emulator.requests()).filter((request) => request.path === '/tasks/v1/lists/work/tasks');
    expect(reads.at(-1)?.search).toBe('?showCompleted=true&showHidden=true&maxResults=100');
  });

  it('adds, renames and deletes lists', async () => {
    await store().addTaskList('Errands');
    const added = store().taskLists.at(-1);
    expect(added?.title).toBe('Errands');
    await store().updateTaskList(added?.id ?? '', 'Chores');
    expect((await serviceList(added?.id ?? ''))?.title).toBe('Chores');
    await store().deleteTaskList(added?.id ?? '');
    expect(await serviceList(added?.id ?? '')).toBeUndefined();
    expect(ids(store().taskLists)).toEqual(['work', 'home']);
  });

  it('puts a task back when the service refuses to delete it', async () => {
    await emulator.addFaults({ method: 'DELETE', path: '/tasks/v1/lists/work/tasks/call', status: 404 });
    const before = ids(entry('work'));
    await store().deleteTask('work', 'call');
    expect(ids(entry('work'))).toEqual(before);
    expect(store().error).toBe('Failed to delete task');
  });
});
