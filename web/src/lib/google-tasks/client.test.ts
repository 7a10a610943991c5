import type { InternalAxiosRequestConfig } from 'axios';
import { startTestEmulator } from '@/testing/emulator';
import type { TestEmulator } from '@/testing/emulator';
import { GoogleTasksClient } from './client';
import { ApiError, AuthError, NetworkError, RateLimitError } from './errors';
import { fetchUserInfo } from './user-info';

let emulator: TestEmulator;
let client: GoogleTasksClient;
let waits: number[];
let sent: InternalAxiosRequestConfig[];
let logSpy: { mock: { calls: unknown[][] } };
/** What happens elsewhere while a request waits for its re-send. */
let duringWait: (() => Promise<void>) | null;

beforeAll(async () => {
  emulator = await startTestEmulator();
});
afterAll(() => emulator.close());

beforeEach(async () => {
  await emulator.reset({ taskLists: [{ id: 'inbox', title: 'Inbox' }] });
  waits = [];
  sent = [];
  duringWait = null;
  client = new GoogleTasksClient({
    baseURL: emulator.tasksApiUrl,
    sleep: async (ms) => {
      waits.push(ms);
      await duringWait?.();
    },
  });
  client.client.interceptors.request.use((config) => {
    sent.push({ ...config });
    return config;
  });
  client.setAccessToken((await emulator.signIn()).accessToken);
  logSpy = vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

const retryLines = () => logSpy.mock.calls.map((call) => String(call[0])).filter((line) => line.startsWith('Retrying'));
const listPath = '/tasks/v1/users/@me/lists';

describe('endpoints', () => {
  it('creates, reads, changes and deletes lists and tasks', async () => {
    const list = await client.createTaskList('Errands');
    expect(await client.updateTaskList(list.id, 'Chores')).toMatchObject({ id: list.id, title: 'Chores' });
    expect((await client.getTaskLists()).map((l) => l.title)).toEqual(['Inbox', 'Chores']);
    expect(await client.getTaskList(list.id)).toMatchObject({ title: 'Chores' });

    const parent = await client.createTask(list.id, { title: 'Buy milk', notes: 'oat' });
    const child = await client.createSubtask(list.id, parent.id, { title: 'Find shop' });
    expect(child.parent).toBe(parent.id);
    expect(await client.getSubtasks(list.id, parent.id)).toEqual([expect.objectContaining({ id: child.id })]);
    expect(await client.updateTask(list.id, parent.id, { title: 'Buy oat milk' })).toMatchObject({ title: 'Buy oat milk' });

    const done = await client.completeTask(list.id, parent.id);
    expect(done.status).toBe('completed');
    expect(sent.at(-1)?.data).toEqual({ status: 'completed', completed: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/) });
    expect((await client.getTasks(list.id)).map((t) => t.id)).toEqual([child.id]);
    await client.uncompleteTask(list.id, parent.id);
    expect(sent.at(-1)?.data).toEqual({ status: 'needsAction' });
    expect((await client.getTask(list.id, parent.id)).completed).toBeUndefined();

    await client.deleteTask(list.id, child.id);
    await client.completeTask(list.id, parent.id);
    await client.clearCompletedTasks(list.id);
    expect(await client.getTasks(list.id, true, false)).toEqual([]);
    expect(await client.getTasks(list.id, true, true)).toHaveLength(1);
    await client.deleteTaskList(list.id);
    expect((await client.getTaskLists()).map((l) => l.title)).toEqual(['Inbox']);
  });

  it('reads every page of a list of 250 tasks, each page with the same filters', async () => {
    await emulator.reset({
      taskLists: [{ id: 'big', title: 'Big', tasks: Array.from({ length: 250 }, (_, i) => ({ title: `t${i}` })) }],
    });
    client.setAccessToken((await emulator.signIn()).accessToken);
    const tasks = await client.getTasks('big', true, true);
    expect(tasks.map((task) => task.title)).toEqual(Array.from({ length: 250 }, (_, i) => `t${i}`));
    const searches = (await emulator.requests()).map((request) => new URLSearchParams(request.search));
    expect(searches).toHaveLength(3);
    for (const search of searches) {
      expect([search.get('showCompleted'), search.get('showHidden'), search.get('maxResults')]).toEqual(['true', 'true', '100']);
    }
    expect(searches.map((search) => search.has('pageToken'))).toEqual([false, true, true]);
  });

  it('reads every page of an account of 130 lists, 100 a page', async () => {
    await emulator.reset({ taskLists: Array.from({ length: 130 }, (_, i) => ({ id: `l${i}`, title: `L${i}` })) });
    client.setAccessToken((await emulator.signIn()).accessToken);
    expect((await client.getTaskLists()).map((list) => list.id)).toEqual(Array.from({ length: 130 }, (_, i) => `l${i}`));
    const requests = await emulator.requests();
    expect(requests.map((request) => new URLSearchParams(request.search).get('maxResults'))).toEqual(['100', '100']);
  });

  // Pages that a broken or hostile answer could make endless or too large; each ends the read with an error.
  const page = (items: unknown[], nextPageToken?: string) => ({ status: 200, body: { items, nextPageToken } });
  // Ids alone keep the pages within what the emulator's control takes.
  const tasksOf = (count: number, hidden = false) =>
    Array.from({ length: count }, (_, i) => (hidden ? { id: `h${i}`, hidden } : { id: `t${i}` }));
  it.each([
    ['a repeated token', listPath, [page([{ id: 'a' }], 'same'), page([{ id: 'b' }], 'same')], /do not end/],
    ['more than 2,000 lists', listPath, [page(Array.from({ length: 2001 }, (_, i) => ({ id: `l${i}` })))], /more task lists/],
    ['more than 20,000 tasks that are not hidden', '/tasks/v1/lists/inbox/tasks', [page(tasksOf(20_001))], /more tasks/],
  ])('ends a read that meets %s with an error', async (_case, path, pages, message) => {
    await emulator.addFaults(...pages.map((answer) => ({ path, ...answer })));
    const read = path === listPath ? client.getTaskLists() : client.getTasks('inbox', true, true);
    await expect(read).rejects.toMatchObject({ name: 'ApiError', message: expect.stringMatching(message) });
  });

  it('takes 20,000 tasks of a list and hidden ones beyond them', async () => {
    await emulator.addFaults({ path: '/tasks/v1/lists/inbox/tasks', ...page([...tasksOf(20_000), ...tasksOf(50, true)]) });
    expect(await client.getTasks('inbox', true, true)).toHaveLength(20_050);
  });

  it('fails the whole read when a later page fails', async () => {
    await emulator.reset({
      taskLists: [{ id: 'big', title: 'Big', tasks: Array.from({ length: 150 }, (_, i) => ({ title: `t${i}` })) }],
    });
    client.setAccessToken((await emulator.signIn()).accessToken);
    await emulator.addFaults({ path: '/tasks/v1/lists/big/tasks', query: 'pageToken=', status: 404 });
    await expect(client.getTasks('big', true, true)).rejects.toMatchObject({ statusCode: 404 });
  });

  it.each([
    ['empty parent and previous', '', '', ''],
    ['a parent only', 'p', '', '?parent=p'],
    ['a previous only', '', 'q', '?previous=q'],
  ])('moveTask with %s sends the matching query', async (_case, parentKey, previousKey, query) => {
    const ids: Record<string, string> = { '': '' };
    ids.p = (await client.createTask('inbox', { title: 'p' })).id;
    ids.q = (await client.createTask('inbox', { title: 'q' })).id;
    const task = await client.createTask('inbox', { title: 'moved' });
    const moved = await client.moveTask('inbox', task.id, ids[parentKey], ids[previousKey]);
    expect(moved.parent).toBe(parentKey ? ids.p : undefined);
    const search = (await emulator.requests()).at(-1)?.search;
    // One pass, so that an id which happens to start with "q" is not replaced again.
    expect(search).toBe(query.replace(/=([pq])$/, (_match, key: string) => `=${ids[key]}`));
  });

  it('moves a task to another list with its sub-tasks in one request', async () => {
    const other = await client.createTaskList('Other');
    const task = await client.createTask('inbox', { title: 'Travel', notes: 'pack', due: '2026-05-01T00:00:00.000Z' });
    await client.createSubtask('inbox', task.id, { title: 'Passport' });
    const moved = await client.moveTaskToList('inbox', task.id, other.id);
    expect(moved).toMatchObject({ id: task.id, title: 'Travel', notes: 'pack', due: '2026-05-01T00:00:00.000Z' });
    expect((await emulator.requests()).at(-1)).toMatchObject({
      method: 'POST',
      path: `/tasks/v1/lists/inbox/tasks/${task.id}/move`,
      search: `?destinationTasklist=${other.id}`,
    });
    expect(await client.getTasks('inbox')).toEqual([]);
    expect((await client.getTasks(other.id)).map((t) => [t.title, t.parent])).toEqual([
      ['Travel', undefined],
      ['Passport', task.id],
    ]);
  });
});

describe('retries', () => {
  it('retries a 503 twice with 1000 and 2000 ms back-off, then succeeds', async () => {
    await emulator.addFaults({ path: listPath, status: 503, times: 2 });
    expect(await client.getTaskLists()).toHaveLength(1);
    expect(waits).toEqual([1000, 2000]);
    expect(retryLines()).toEqual(['Retrying request (1/3) after 1000ms', 'Retrying request (2/3) after 2000ms']);
  });

  it.each([
    ['5', 5000],
    ['0', 0],
  ])('waits for Retry-After %s (%i ms) before re-sending a 429', async (header, wait) => {
    await emulator.addFaults({ path: listPath, status: 429, headers: { 'Retry-After': header } });
    await client.getTaskLists();
    expect(waits).toEqual([wait]);
    expect(retryLines()).toEqual([`Retrying request (1/3) after ${wait}ms`]);
  });

  it('gives up after three retries with the kind of the last failure', async () => {
    await emulator.addFaults({ path: listPath, status: 429, times: 4, headers: { 'Retry-After': '5' } });
    const rateLimited = await client.getTaskLists().catch((e: unknown) => e);
    expect(rateLimited).toBeInstanceOf(RateLimitError);
    expect(rateLimited).toMatchObject({ message: 'Rate limit exceeded', statusCode: 429, retryAfter: 5, name: 'RateLimitError' });
    expect(waits).toEqual([5000, 5000, 5000]);

    waits = [];
    await emulator.addFaults({ path: listPath, status: 503, times: 4 });
    const unavailable = await client.getTaskLists().catch((e: unknown) => e);
    expect(unavailable).toMatchObject({ name: 'ApiError', statusCode: 503, isRetryable: true, message: 'Injected fault 503' });
    expect(waits).toEqual([1000, 2000, 4000]);
    expect((await emulator.requests()).filter((r) => r.path === listPath)).toHaveLength(8);
  });

  it('retries a 403 whose reason is a rate limit as a 429, with its Retry-After', async () => {
    await emulator.addFaults(
      { path: listPath, status: 403, reason: 'rateLimitExceeded', headers: { 'Retry-After': '3' } },
      { path: listPath, status: 403, reason: 'userRateLimitExceeded' },
    );
    expect(await client.getTaskLists()).toHaveLength(1);
    expect(waits).toEqual([3000, 2000]);

    waits = [];
    await emulator.addFaults({ path: listPath, status: 403, reason: 'rateLimitExceeded', times: 4 });
    await expect(client.getTaskLists()).rejects.toMatchObject({ name: 'RateLimitError', message: 'Rate limit exceeded', statusCode: 403 });
    expect(waits).toEqual([1000, 2000, 4000]);
  });

  it('fails a 403 of any other reason at once', async () => {
    await emulator.addFaults({ path: listPath, status: 403, reason: 'forbidden' });
    await expect(client.getTaskLists()).rejects.toMatchObject({ name: 'ApiError', statusCode: 403, isRetryable: false });
    expect(waits).toEqual([]);
  });

  it('does not retry a 404 and reports the service message', async () => {
    const failure = await client.getTask('inbox', 'missing').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ statusCode: 404, isRetryable: false, message: 'Requested entity was not found.' });
    expect(waits).toEqual([]);
    expect(await emulator.requests()).toHaveLength(1);
  });

  it('retries lost connections and time-outs, then fails with NetworkError', async () => {
    // jsdom reports every dropped connection on the console as well.
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await emulator.addFaults({ path: listPath, drop: true, times: 4 });
    const dropped = await client.getTaskLists().catch((e: unknown) => e);
    expect(dropped).toBeInstanceOf(NetworkError);
    expect(waits).toEqual([1000, 2000, 4000]);

    waits = [];
    client.client.defaults.timeout = 50;
    // Held far past the client's limit, so that a busy machine's late timer
    // still fires before the answer.
    await emulator.addFaults({ path: listPath, delayMs: 3000, times: 4 });
    const late = await client.getTaskLists().catch((e: unknown) => e);
    expect(late).toMatchObject({ name: 'NetworkError', message: 'Request timeout', isRetryable: true });
    expect(waits).toEqual([1000, 2000, 4000]);
  });
});

describe('creates', () => {
  const creates: [string, string, (c: GoogleTasksClient, parentId: string) => Promise<unknown>][] = [
    ['createTask', '/tasks/v1/lists/inbox/tasks', (c) => c.createTask('inbox', { title: 'Once' })],
    ['createSubtask', '/tasks/v1/lists/inbox/tasks', (c, parentId) => c.createSubtask('inbox', parentId, { title: 'Once' })],
    ['createTaskList', listPath, (c) => c.createTaskList('Once')],
  ];
  let parentId: string;
  beforeEach(async () => {
    parentId = (await client.createTask('inbox', { title: 'Parent' })).id;
  });
  const made = async (path: string) => {
    const read = path === listPath ? await client.getTaskLists() : await client.getTasks('inbox', true, true);
    return read.filter((item) => item.title === 'Once').length;
  };

  it.each(creates)('%s is re-sent after answers that say it was not carried out', async (_name, path, create) => {
    await emulator.addFaults(
      { method: 'POST', path, status: 503 },
      { method: 'POST', path, status: 429 },
      { method: 'POST', path, status: 403, reason: 'rateLimitExceeded' },
    );
    await create(client, parentId);
    expect(waits).toHaveLength(3);
    expect(await made(path)).toBe(1);
  });

  it.each(creates)('%s is not re-sent when its answer was lost or was another failure', async (_name, path, create) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    for (const fault of [{ dropAnswer: true }, { status: 500 }, { status: 502 }]) {
      await emulator.addFaults({ method: 'POST', path, ...fault });
      await expect(create(client, parentId)).rejects.toBeInstanceOf(ApiError);
    }
    expect(waits).toEqual([]);
    // The lost answer's create was carried out, once; the others were not.
    expect(await made(path)).toBe(1);
  });

  it('does not re-send a create after a time-out', async () => {
    client.client.defaults.timeout = 50;
    await emulator.addFaults({ method: 'POST', path: '/tasks/v1/lists/inbox/tasks', delayMs: 3000 });
    await expect(client.createTask('inbox', { title: 'Late' })).rejects.toMatchObject({ name: 'NetworkError', message: 'Request timeout' });
    expect(waits).toEqual([]);
  });
});

describe('token renewal', () => {
  /** A renewal that waits until the other requests are parked, then asks the web service. */
  function renewalAfterParking(parked: number, answer: () => Promise<string | null>) {
    let calls = 0;
    client.setTokenRefreshCallback(async () => {
      calls += 1;
      await vi.waitFor(() => expect(client.refreshSubscribers).toHaveLength(parked), { interval: 5 });
      return answer();
    });
    return () => calls;
  }

  async function renewThroughWebService(refreshToken: string): Promise<string> {
    const response = await fetch(`${emulator.url}/api/auth/refresh`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ refresh_token: refreshToken }),
    });
    return ((await response.json()) as { access_token: string }).access_token;
  }

  it('renews once for three requests that meet 401 together and re-sends all three', async () => {
    const { refreshToken } = await emulator.signIn();
    await emulator.expireTokens();
    const calls = renewalAfterParking(2, () => renewThroughWebService(refreshToken));
    const results = await Promise.all([client.getTaskLists(), client.getTasks('inbox'), client.getTaskList('inbox')]);
    expect(results[0]).toHaveLength(1);
    expect(results[2]).toMatchObject({ id: 'inbox' });
    expect(calls()).toBe(1);
    expect(client.isRefreshing).toBe(false);
    const statuses = (await emulator.requests()).filter((r) => r.path.startsWith('/tasks/')).map((r) => r.status);
    expect(statuses.filter((s) => s === 401)).toHaveLength(3);
    expect(statuses.filter((s) => s === 200)).toHaveLength(3);
    expect(waits).toEqual([]);
  });

  it.each([
    ['answers nothing', async () => null],
    ['fails', async (): Promise<string> => Promise.reject(new Error('offline'))],
  ])('fails the request and every parked one when renewal %s', async (_case, answer) => {
    await emulator.expireTokens();
    renewalAfterParking(2, answer);
    const outcomes = await Promise.allSettled([client.getTaskLists(), client.getTasks('inbox'), client.getTask('inbox', 'x')]);
    for (const outcome of outcomes) {
      expect(outcome.status).toBe('rejected');
      const reason = (outcome as PromiseRejectedResult).reason as AuthError;
      expect(reason).toBeInstanceOf(AuthError);
      expect(reason.message).toBe('Token refresh failed');
    }
    expect(client.refreshSubscribers).toEqual([]);
    expect(client.isRefreshing).toBe(false);
  });

  it('re-sends a request waiting after a 503 with the token renewed meanwhile: one expiry, one renewal', async () => {
    const { refreshToken } = await emulator.signIn();
    let calls = 0;
    client.setTokenRefreshCallback(async () => {
      calls += 1;
      return renewThroughWebService(refreshToken);
    });
    const tasksPath = '/tasks/v1/lists/inbox/tasks';
    await emulator.addFaults({ path: tasksPath, status: 503 });
    duringWait = async () => {
      duringWait = null;
      // The token expires while the request waits, and another request renews it.
      await emulator.expireTokens();
      await client.getTaskLists();
    };
    expect(await client.getTasks('inbox')).toEqual([]);
    expect(calls).toBe(1);
    const reads = (await emulator.requests()).filter((r) => r.path === tasksPath);
    expect(reads.map((r) => r.status)).toEqual([503, 200]);
  });

  it('fails a 401 without a renewal callback', async () => {
    await emulator.expireTokens();
    await expect(client.getTaskLists()).rejects.toMatchObject({
      name: 'AuthError',
      statusCode: 401,
      message: 'No token refresh callback configured',
    });
  });

  it('stops renewing when the service refuses even fresh tokens', async () => {
    await emulator.addFaults({ path: listPath, status: 401, times: 10 });
    let calls = 0;
    client.setTokenRefreshCallback(async () => {
      calls += 1;
      return (await emulator.signIn()).accessToken;
    });
    await expect(client.getTaskLists()).rejects.toBeInstanceOf(AuthError);
    expect(calls).toBe(2);
  });
});

describe('fetchUserInfo', () => {
  it('reads the user with the bearer token and refuses without one', async () => {
    const { accessToken } = await emulator.signIn();
    expect(await fetchUserInfo(accessToken, emulator.userInfoUrl)).toEqual({
      email: 'ada@example.com',
      name: 'Ada Lovelace',
      picture: 'https://example.com/ada.png',
    });
    await expect(fetchUserInfo('expired', emulator.userInfoUrl)).rejects.toThrow('Failed to fetch user info');
  });
});
