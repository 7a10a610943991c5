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
    assert.equal(capped.body.nextPageToken, '100');
    const rest = await call('GET', '/tasks/v1/lists/big/tasks?maxResults=100&pageToken=100');
    assert.equal(rest.body.items.length, 30);
    assert.equal(rest.body.nextPageToken, undefined);
  });

  it('lists a sub-task whose parent is gone, and on request answers items in reverse order', async () => {
    await s.control('POST', 'reset', {
      taskLists: [{ id: 'inbox', title: 'Inbox', tasks: [{ id: 'a', title: 'a' }, { id: 'a1', title: 'a1', parent: 'a' }, { id: 'o', title: 'orphan', parent: 'gone' }] }],
    });
    s.token = (await s.control('POST', 'tokens')).access_token;
    assert.deepEqual(await titles(), ['a', 'a1', 'orphan']);
    await s.control('PUT', 'task-item-order', { order: 'reverse' });
    assert.deepEqual(await titles(), ['orphan', 'a1', 'a']);
    await s.control('PUT', 'task-item-order', { order: 'position' });
    assert.deepEqual(await titles(), ['a', 'a1', 'orphan']);
    await s.control('PUT', 'task-item-order', { order: 'reverse' });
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
