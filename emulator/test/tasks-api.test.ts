import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { startSession } from './helpers.ts';
import type { Session } from './helpers.ts';

const LISTS = '/tasks/v1/users/@me/lists';

describe('Google Tasks API', () => {
  let s: Session;
  let listId: string;
  before(async () => {
    s = await startSession();
  });
  after(() => s.emulator.close());
  beforeEach(async () => {
    await s.control('POST', 'reset', { taskLists: [{ id: 'inbox', title: 'Inbox' }] });
    const tokens = await s.control('POST', 'tokens');
    s.token = tokens.access_token;
    listId = 'inbox';
  });
  const call = (method: string, path: string, body?: unknown) => s.call(method, path, body, s.token);
  const titles = async (query = '') =>
    ((await call('GET', `/tasks/v1/lists/${listId}/tasks${query}`)).body.items ?? []).map((task: any) => task.title);

  it('refuses requests without a live bearer token with Google\'s 401 body', async () => {
    for (const token of [null, 'made-up']) {
      const answer = await s.call('GET', LISTS, undefined, token);
      assert.equal(answer.status, 401);
      assert.equal(answer.body.error.code, 401);
      assert.match(answer.body.error.message, /invalid authentication credentials/);
    }
    await s.control('POST', 'expire-tokens', {});
    assert.equal((await call('GET', LISTS)).status, 401);
  });

  it('creates, renames, lists and deletes task lists', async () => {
    const created = await call('POST', LISTS, { title: 'Errands' });
    assert.equal(created.status, 200);
    assert.equal(created.body.kind, 'tasks#taskList');
    const renamed = await call('PATCH', `${LISTS}/${created.body.id}`, { title: 'Chores' });
    assert.equal(renamed.body.title, 'Chores');
    assert.deepEqual((await call('GET', LISTS)).body.items.map((list: any) => list.title), ['Inbox', 'Chores']);
    assert.equal((await call('DELETE', `${LISTS}/${created.body.id}`)).status, 204);
    const missing = await call('GET', `${LISTS}/${created.body.id}`);
    assert.equal(missing.status, 404);
    assert.equal(missing.body.error.message, 'Requested entity was not found.');
    assert.equal((await call('POST', LISTS, {})).status, 400);
  });

  it('places new tasks first, or after `previous`, and sub-tasks under `parent`', async () => {
    const a = (await call('POST', `/tasks/v1/lists/${listId}/tasks`, { title: 'a' })).body;
    await call('POST', `/tasks/v1/lists/${listId}/tasks`, { title: 'b' });
    await call('POST', `/tasks/v1/lists/${listId}/tasks?previous=${a.id}`, { title: 'after a' });
    const child = (await call('POST', `/tasks/v1/lists/${listId}/tasks?parent=${a.id}`, { title: 'child' })).body;
    assert.equal(child.parent, a.id);
    assert.deepEqual(await titles(), ['b', 'a', 'child', 'after a']);
    const bad = await call('POST', `/tasks/v1/lists/${listId}/tasks?parent=nope`, { title: 'x' });
    assert.equal(bad.status, 400);
    assert.ok(bad.body.error.message);
  });

  it('moves tasks with `parent` and `previous`, and to the top without either', async () => {
    const make = async (title: string) => (await call('POST', `/tasks/v1/lists/${listId}/tasks`, { title })).body;
    const c = await make('c');
    const b = await make('b');
    const a = await make('a');
    await call('POST', `/tasks/v1/lists/${listId}/tasks/${a.id}/move?previous=${c.id}`);
    assert.deepEqual(await titles(), ['b', 'c', 'a']);
    const moved = await call('POST', `/tasks/v1/lists/${listId}/tasks/${a.id}/move?parent=${b.id}`);
    assert.equal(moved.body.parent, b.id);
    await call('POST', `/tasks/v1/lists/${listId}/tasks/${a.id}/move`);
    assert.deepEqual(await titles(), ['a', 'b', 'c']);
    assert.equal((await call('POST', `/tasks/v1/lists/${listId}/tasks/${b.id}/move?parent=${b.id}`)).status, 400);
  });

  it('completes, reopens, clears and filters tasks as Google does', async () => {
    const task = (await call('POST', `/tasks/v1/lists/${listId}/tasks`, { title: 'done', due: '2026-03-04T15:00:00Z' })).body;
    assert.equal(task.due, '2026-03-04T00:00:00.000Z');
    await call('POST', `/tasks/v1/lists/${listId}/tasks`, { title: 'open' });
    const done = await call('PATCH', `/tasks/v1/lists/${listId}/tasks/${task.id}`, { status: 'completed' });
    assert.ok(done.body.completed);
    assert.deepEqual(await titles('?showCompleted=false'), ['open']);
    const reopened = await call('PATCH', `/tasks/v1/lists/${listId}/tasks/${task.id}`, { status: 'needsAction' });
    assert.equal(reopened.body.completed, undefined);
    await call('PATCH', `/tasks/v1/lists/${listId}/tasks/${task.id}`, { status: 'completed' });
    assert.equal((await call('POST', `/tasks/v1/lists/${listId}/clear`)).status, 204);
    assert.deepEqual(await titles('?showCompleted=true'), ['open']);
    assert.deepEqual((await titles('?showCompleted=true&showHidden=true')).sort(), ['done', 'open']);
    assert.equal((await call('PATCH', `/tasks/v1/lists/${listId}/tasks/${task.id}`, { status: 'finished' })).status, 400);
  });

  it('deletes a task with its sub-tasks', async () => {
    const parent = (await call('POST', `/tasks/v1/lists/${listId}/tasks`, { title: 'p' })).body;
    await call('POST', `/tasks/v1/lists/${listId}/tasks?parent=${parent.id}`, { title: 'c' });
    assert.equal((await call('DELETE', `/tasks/v1/lists/${listId}/tasks/${parent.id}`)).status, 204);
    assert.deepEqual(await titles(), []);
    assert.equal((await call('GET', `/tasks/v1/lists/${listId}/tasks/${parent.id}`)).status, 404);
  });

  it('moves a task with its sub-tasks to `destinationTasklist`, keeping ids and fields', async () => {
    const other = (await call('POST', LISTS, { title: 'Other' })).body;
    const tasksOf = (id: string) => `/tasks/v1/lists/${id}/tasks`;
    const first = (await call('POST', tasksOf(other.id), { title: 'already there' })).body;
    const parent = (await call('POST', tasksOf(listId), { title: 'p', notes: 'n', due: '2026-05-01T00:00:00.000Z' })).body;
    const c1 = (await call('POST', `${tasksOf(listId)}?parent=${parent.id}`, { title: 'c1', status: 'completed' })).body;
    await call('POST', `${tasksOf(listId)}?parent=${parent.id}&previous=${c1.id}`, { title: 'c2' });
    await call('POST', tasksOf(listId), { title: 'stays' });

    const moved = await call('POST', `${tasksOf(listId)}/${parent.id}/move?destinationTasklist=${other.id}&previous=${first.id}`);
    assert.equal(moved.status, 200);
    assert.deepEqual([moved.body.id, moved.body.title, moved.body.notes], [parent.id, 'p', 'n']);
    assert.deepEqual(await titles('?showCompleted=true'), ['stays']);
    const there = (await call('GET', `${tasksOf(other.id)}?showCompleted=true`)).body.items;
    assert.deepEqual(there.map((task: any) => [task.title, task.parent === parent.id, task.status]), [
      ['already there', false, 'needsAction'],
      ['p', false, 'needsAction'],
      ['c1', true, 'completed'],
      ['c2', true, 'needsAction'],
    ]);
    assert.equal((await call('GET', `${tasksOf(other.id)}/${c1.id}`)).body.selfLink.includes(other.id), true);
    assert.equal((await call('POST', `${tasksOf(other.id)}/${parent.id}/move?destinationTasklist=nope`)).status, 404);
  });

  it('pages tasks at 20 by default and at most 100', async () => {
    await s.control('POST', 'reset', {
      taskLists: [{ id: 'big', title: 'Big', tasks: Array.from({ length: 130 }, (_, i) => ({ title: `t${i}` })) }],
    });
    s.token = (await s.control('POST', 'tokens')).access_token;
    const first = await call('GET', '/tasks/v1/lists/big/tasks');
    assert.equal(first.body.items.length, 20);
    assert.equal(first.body.items[0].title, 't0');
    const capped = await call('GET', '/tasks/v1/lists/big/tasks?maxResults=500');
    assert.equal(capped.body.items.length, 100);
    assert.ok(capped.body.nextPageToken);
    const rest = await call('GET', `/tasks/v1/lists/big/tasks?maxResults=100&pageToken=${capped.body.nextPageToken}`);
    assert.equal(rest.body.items.length, 30);
    assert.equal(rest.body.items[0].title, 't100');
    assert.equal(rest.body.nextPageToken, undefined);
    assert.equal((await call('GET', '/tasks/v1/lists/big/tasks?pageToken=made-up')).status, 400);
  });

  it('pages task lists at 20 by default and at most 100', async () => {
    await s.control('POST', 'reset', { taskLists: Array.from({ length: 130 }, (_, i) => ({ title: `L${i}` })) });
    s.token = (await s.control('POST', 'tokens')).access_token;
    const first = await call('GET', LISTS);
    assert.equal(first.body.items.length, 20);
    const titles: string[] = [];
    let token = '';
    do {
      const answer = await call('GET', `${LISTS}?maxResults=500${token ? `&pageToken=${token}` : ''}`);
      assert.ok(answer.body.items.length <= 100);
      titles.push(...answer.body.items.map((list: any) => list.title));
      token = answer.body.nextPageToken ?? '';
    } while (token);
    assert.deepEqual(titles, Array.from({ length: 130 }, (_, i) => `L${i}`));
  });

  it('shows completed, hidden and deleted tasks by showCompleted, showHidden and showDeleted', async () => {
    await s.control('POST', 'reset', {
      taskLists: [
        {
          id: 'l',
          title: 'L',
          tasks: [
            { id: 'open', title: 'open' },
            { id: 'done', title: 'done', status: 'completed' },
            { id: 'phone', title: 'phone', status: 'completed', hidden: true },
            { id: 'gone', title: 'gone' },
          ],
        },
      ],
    });
    s.token = (await s.control('POST', 'tokens')).access_token;
    listId = 'l';
    await call('DELETE', '/tasks/v1/lists/l/tasks/gone');
    const cases: [string, string[]][] = [
      ['', ['open', 'done']],
      ['?showCompleted=false', ['open']],
      ['?showHidden=true', ['open', 'done', 'phone']],
      ['?showCompleted=false&showHidden=true', ['open']],
      ['?showDeleted=true', ['open', 'done', 'gone']],
    ];
    for (const [query, expected] of cases) assert.deepEqual(await titles(query), expected, query);
    const deleted = (await call('GET', '/tasks/v1/lists/l/tasks?showDeleted=true')).body.items.at(-1);
    assert.equal(deleted.deleted, true);
  });

  it('completes a task as Google\'s own apps do: completed and hidden', async () => {
    const task = (await call('POST', `/tasks/v1/lists/${listId}/tasks`, { title: 'on the phone' })).body;
    const done = await s.control('POST', 'complete-in-google', { listId, taskId: task.id });
    assert.equal(done.status, 'completed');
    assert.equal(done.hidden, true);
    assert.ok(done.completed);
    assert.deepEqual(await titles(), []);
    assert.deepEqual(await titles('?showHidden=true'), ['on the phone']);
  });

  it('lists an orphaned sub-task after the tasks whose parents it holds', async () => {
    await s.control('POST', 'reset', {
      taskLists: [{ id: 'l', title: 'L', tasks: [{ id: 'a', title: 'a' }, { id: 'o', title: 'orphan', parent: 'cleared' }, { id: 'b', title: 'b' }] }],
    });
    s.token = (await s.control('POST', 'tokens')).access_token;
    listId = 'l';
    const items = (await call('GET', '/tasks/v1/lists/l/tasks')).body.items;
    assert.deepEqual(items.map((task: any) => [task.title, task.parent]), [['a', undefined], ['b', undefined], ['orphan', 'cleared']]);
  });

  it('gives a page\'s items in reverse order when told to, the pages staying those of position order', async () => {
    await s.control('POST', 'reset', {
      taskLists: [{ id: 'l', title: 'L', tasks: Array.from({ length: 5 }, (_, i) => ({ title: `t${i}` })) }],
    });
    s.token = (await s.control('POST', 'tokens')).access_token;
    listId = 'l';
    await s.control('PUT', 'config', { pageOrder: 'reversed' });
    const first = (await call('GET', '/tasks/v1/lists/l/tasks?maxResults=3')).body;
    assert.deepEqual(first.items.map((task: any) => task.title), ['t2', 't1', 't0']);
    assert.deepEqual(first.items.map((task: any) => task.position), [...first.items.map((task: any) => task.position)].sort().reverse());
    const second = (await call('GET', `/tasks/v1/lists/l/tasks?maxResults=3&pageToken=${first.nextPageToken}`)).body;
    assert.deepEqual(second.items.map((task: any) => task.title), ['t4', 't3']);
    await s.control('POST', 'reset', {});
    await s.control('PUT', 'config', {});
  });

  it('refuses titles over 1,024 characters and notes over 8,192 with 400', async () => {
    const tasks = `/tasks/v1/lists/${listId}/tasks`;
    const cases: [string, string, unknown, number][] = [
      ['POST', tasks, { title: 'x'.repeat(1024), notes: 'n'.repeat(8192) }, 200],
      ['POST', tasks, { title: 'x'.repeat(1025) }, 400],
      ['POST', tasks, { title: 'ok', notes: 'n'.repeat(8193) }, 400],
      // Characters, not UTF-16 code units: 1,024 emoji are 2,048 units.
      ['POST', tasks, { title: '😀'.repeat(1024) }, 200],
      ['POST', LISTS, { title: 'l'.repeat(1024) }, 200],
      ['POST', LISTS, { title: 'l'.repeat(1025) }, 400],
      ['PATCH', `${LISTS}/${listId}`, { title: 'l'.repeat(1025) }, 400],
    ];
    for (const [method, path, body, status] of cases) {
      const answer = await call(method, path, body);
      assert.equal(answer.status, status, `${method} ${path} ${JSON.stringify(body).length}`);
      if (status === 400) assert.equal(answer.body.error.code, 400);
    }
    const task = (await call('POST', tasks, { title: 'short' })).body;
    assert.equal((await call('PATCH', `${tasks}/${task.id}`, { notes: 'n'.repeat(8193) })).status, 400);
  });

  it('refuses to move a repeating task to another list, and moves it within its own', async () => {
    await s.control('POST', 'reset', {
      taskLists: [
        { id: 'l', title: 'L', tasks: [{ id: 'r', title: 'weekly', repeating: true }, { id: 'x', title: 'x' }] },
        { id: 'm', title: 'M' },
      ],
    });
    s.token = (await s.control('POST', 'tokens')).access_token;
    const refused = await call('POST', '/tasks/v1/lists/l/tasks/r/move?destinationTasklist=m');
    assert.equal(refused.status, 400);
    assert.equal(refused.body.error.errors[0].reason, 'invalid');
    assert.equal((await call('POST', '/tasks/v1/lists/l/tasks/r/move?previous=x')).status, 200);
    assert.equal((await call('POST', '/tasks/v1/lists/l/tasks/x/move?destinationTasklist=m')).status, 200);
    assert.equal('repeating' in (await call('GET', '/tasks/v1/lists/l/tasks/r')).body, false);
  });

  it('answers a 403 rate limit with Google\'s body, on the requests whose query matches', async () => {
    await s.control('POST', 'faults', { path: `/tasks/v1/lists/${listId}/tasks`, query: 'pageToken=', status: 403, reason: 'rateLimitExceeded' });
    assert.equal((await call('GET', `/tasks/v1/lists/${listId}/tasks`)).status, 200);
    const limited = await call('GET', `/tasks/v1/lists/${listId}/tasks?pageToken=x`);
    assert.equal(limited.status, 403);
    assert.deepEqual(limited.body, {
      error: {
        code: 403,
        message: 'Rate Limit Exceeded',
        errors: [{ message: 'Rate Limit Exceeded', domain: 'usageLimits', reason: 'rateLimitExceeded' }],
        status: 'PERMISSION_DENIED',
      },
    });
  });

  it('carries a request out and then drops its answer', async () => {
    await s.control('POST', 'faults', { method: 'POST', path: `/tasks/v1/lists/${listId}/tasks`, dropAnswer: true });
    await assert.rejects(call('POST', `/tasks/v1/lists/${listId}/tasks`, { title: 'made once' }));
    assert.deepEqual(await titles(), ['made once']);
    assert.equal((await call('POST', `/tasks/v1/lists/${listId}/tasks`, { title: 'answered' })).status, 200);
  });

  it('lists a sub-task whose parent is gone, and on request answers items in reverse order', async () => {
    await s.control('POST', 'reset', {
      taskLists: [{ id: 'inbox', title: 'Inbox', tasks: [{ id: 'a', title: 'a' }, { id: 'a1', title: 'a1', parent: 'a' }, { id: 'o', title: 'orphan', parent: 'gone' }] }],
    });
    s.token = (await s.control('POST', 'tokens')).access_token;
    assert.deepEqual(await titles(), ['a', 'a1', 'orphan']);
    await s.control('PUT', 'config', { pageOrder: 'reversed' });
    assert.deepEqual(await titles(), ['orphan', 'a1', 'a']);
    await s.control('PUT', 'config', { pageOrder: 'position' });
    assert.deepEqual(await titles(), ['a', 'a1', 'orphan']);
    await s.control('PUT', 'config', { pageOrder: 'reversed' });
    await s.control('POST', 'reset', { taskLists: [{ id: 'inbox', title: 'Inbox', tasks: [{ title: 'x' }, { title: 'y' }] }] });
    s.token = (await s.control('POST', 'tokens')).access_token;
    assert.deepEqual(await titles(), ['x', 'y']);
  });

  it('forbids caching of every answer, reads, writes and failures alike', async () => {
    const answers = [
      await call('GET', LISTS),
      await call('GET', `/tasks/v1/lists/${listId}/tasks`),
      await call('POST', `/tasks/v1/lists/${listId}/tasks`, { title: 'fresh' }),
      await call('GET', `/tasks/v1/lists/${listId}/tasks/missing`),
      await call('GET', '/oauth2/v2/userinfo'),
      await s.call('GET', LISTS, undefined, null),
    ];
    assert.deepEqual(
      answers.map((answer) => [answer.status, answer.headers.get('cache-control')]),
      [200, 200, 200, 404, 200, 401].map((status) => [status, 'no-cache, no-store, max-age=0, must-revalidate']),
    );
  });

  it('answers the user information of the account', async () => {
    const answer = await call('GET', '/oauth2/v2/userinfo');
    assert.equal(answer.status, 200);
    assert.equal(answer.body.email, 'ada@example.com');
    assert.equal(answer.body.name, 'Ada Lovelace');
    assert.equal((await s.call('GET', '/oauth2/v2/userinfo', undefined, null)).status, 401);
  });
});
