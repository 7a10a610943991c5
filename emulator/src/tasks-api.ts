import type { IncomingMessage, ServerResponse } from 'node:http';
import { HttpFailure, readJsonObject, sendEmpty, sendJson } from './http.ts';
import type { EmulatorState, TaskRecord } from './state.ts';

// The subset of the Google Tasks REST API v1 that the application uses, under
// "/tasks/v1", and the user-information resource.

export const TASKS_PREFIX = '/tasks/v1';
export const USER_INFO_PATH = '/oauth2/v2/userinfo';

const NOT_FOUND = 'Requested entity was not found.';

function notFound(): HttpFailure {
  return new HttpFailure(404, NOT_FOUND, 'notFound');
}

function invalid(message = 'Invalid Value'): HttpFailure {
  return new HttpFailure(400, message, 'invalid');
}

/** Answers 401 unless the request carries a live bearer token. */
export function requireBearer(state: EmulatorState, request: IncomingMessage): void {
  const header = request.headers.authorization ?? '';
  const match = /^Bearer (\S+)$/.exec(header);
  if (!match || !state.isValidAccessToken(match[1])) {
    throw new HttpFailure(
      401,
      'Request had invalid authentication credentials. Expected OAuth 2 access token, login cookie or other valid authentication credential.',
      'authError',
    );
  }
}

function booleanParam(query: URLSearchParams, name: string, fallback: boolean): boolean {
  const value = query.get(name);
  if (value === null) return fallback;
  if (value === 'true') return true;
  if (value === 'false') return false;
  throw invalid(`Invalid value at '${name}' (TYPE_BOOL), "${value}"`);
}

/** Both reads answer 20 items a page unless `maxResults` asks otherwise, and at most 100. */
export const DEFAULT_PAGE_SIZE = 20;
export const MAX_PAGE_SIZE = 100;
/** Google's length limits of a title (task and list) and of a task's notes. */
export const MAX_TITLE_LENGTH = 1024;
export const MAX_NOTES_LENGTH = 8192;

// A page token names where the next page starts; it is opaque to clients, as Google's are.
const pageToken = (start: number) => Buffer.from(`page:${start}`).toString('base64url');

function pageStart(query: URLSearchParams): number {
  const token = query.get('pageToken');
  if (token === null || token === '') return 0;
  const match = /^page:(\d+)$/.exec(Buffer.from(token, 'base64url').toString());
  if (!match) throw invalid('Invalid page token.');
  return Number(match[1]);
}

function page<T>(items: T[], query: URLSearchParams): { items: T[]; nextPageToken?: string } {
  const raw = query.get('maxResults');
  const size = raw === null ? DEFAULT_PAGE_SIZE : Number(raw);
  if (!Number.isInteger(size) || size < 0) throw invalid(`Invalid value at 'max_results' (TYPE_INT32), "${raw}"`);
  const start = pageStart(query);
  const end = start + Math.min(size || DEFAULT_PAGE_SIZE, MAX_PAGE_SIZE);
  const slice = items.slice(start, end);
  return end < items.length ? { items: slice, nextPageToken: pageToken(end) } : { items: slice };
}

/** Google's length of a text: its characters, not its UTF-16 code units. */
const lengthOf = (text: string) => [...text].length;

function checkLength(name: string, text: string | undefined, limit: number): void {
  if (text !== undefined && lengthOf(text) > limit) throw invalid(`Invalid value for ${name}: longer than ${limit} characters.`);
}

function optionalParam(query: URLSearchParams, name: string): string | undefined {
  const value = query.get(name);
  return value === null || value === '' ? undefined : value;
}

function readTaskFields(body: Record<string, unknown>): Partial<TaskRecord> {
  const fields: Partial<TaskRecord> = {};
  if ('title' in body) fields.title = body.title === null ? '' : String(body.title);
  if ('notes' in body) fields.notes = body.notes === null ? undefined : String(body.notes);
  checkLength('title', fields.title, MAX_TITLE_LENGTH);
  checkLength('notes', fields.notes, MAX_NOTES_LENGTH);
  if ('due' in body) {
    if (body.due !== null && (typeof body.due !== 'string' || Number.isNaN(Date.parse(body.due)))) {
      throw invalid(`Invalid value for due: ${String(body.due)}`);
    }
    fields.due = body.due === null ? undefined : body.due;
  }
  if ('status' in body) {
    if (body.status !== 'needsAction' && body.status !== 'completed') throw invalid(`Invalid value for status: ${String(body.status)}`);
    fields.status = body.status;
  }
  if ('completed' in body && body.completed !== null) {
    if (typeof body.completed !== 'string' || Number.isNaN(Date.parse(body.completed))) {
      throw invalid(`Invalid value for completed: ${String(body.completed)}`);
    }
    fields.completed = body.completed;
  }
  return fields;
}

function requireTitle(body: Record<string, unknown>): string {
  if (typeof body.title !== 'string' || body.title.trim() === '') throw invalid('Missing task list title.');
  checkLength('title', body.title, MAX_TITLE_LENGTH);
  return body.title;
}

/** Checks that `parent` (when given) is a task of the list and not `taskId` or one of its sub-tasks. */
function checkParent(state: EmulatorState, listId: string, parent: string | undefined, taskId?: string): void {
  if (parent === undefined) return;
  let current = state.findTask(listId, parent);
  if (!current) throw invalid('Invalid parent task.');
  while (current) {
    if (current.id === taskId) throw invalid('A task cannot be moved under itself.');
    current = current.parent ? state.findTask(listId, current.parent) : undefined;
  }
}

function checkPrevious(state: EmulatorState, listId: string, parent: string | undefined, previous: string | undefined): void {
  if (previous === undefined) return;
  const sibling = state.findTask(listId, previous);
  if (!sibling || sibling.parent !== parent) throw invalid('Invalid previous task.');
}

/**
 * The tasks a read admits, as Google documents its flags: completed ones
 * unless `showCompleted` is false, hidden ones (completed in Google's own apps,
 * or cleared) only with `showHidden`, deleted ones only with `showDeleted`.
 */
function visibleTasks(state: EmulatorState, listId: string, query: URLSearchParams): TaskRecord[] {
  const showCompleted = booleanParam(query, 'showCompleted', true);
  const showHidden = booleanParam(query, 'showHidden', false);
  const showDeleted = booleanParam(query, 'showDeleted', false);
  const deleted = showDeleted ? (state.deletedTasks.get(listId) ?? []) : [];
  return [...state.orderedTasks(listId), ...deleted].filter(
    (task) => (showCompleted || task.status !== 'completed') && (showHidden || !task.hidden),
  );
}

/** A page's items in the order the emulator is told to give them (Google promises none). */
function inPageOrder<T>(state: EmulatorState, items: T[]): T[] {
  return state.pageOrder === 'reversed' ? [...items].reverse() : items;
}

async function routeLists(state: EmulatorState, request: IncomingMessage, response: ServerResponse, rest: string[], query: URLSearchParams) {
  const method = request.method ?? 'GET';
  if (rest.length === 0) {
    if (method === 'GET') {
      const { items, nextPageToken } = page(state.lists, query);
      return sendJson(response, 200, { kind: 'tasks#taskLists', etag: '"lists"', nextPageToken, items: items.length ? items : undefined });
    }
    if (method === 'POST') {
      const list = state.createList(requireTitle(await readJsonObject(request)));
      return sendJson(response, 200, list);
    }
    throw new HttpFailure(405, 'Method not allowed');
  }
  if (rest.length !== 1) throw notFound();
  const list = state.findList(rest[0]);
  if (!list) throw notFound();
  if (method === 'GET') return sendJson(response, 200, list);
  if (method === 'PATCH' || method === 'PUT') {
    const body = await readJsonObject(request);
    if (method === 'PUT' || 'title' in body) list.title = requireTitle(body);
    state.touchList(list);
    return sendJson(response, 200, list);
  }
  if (method === 'DELETE') {
    state.deleteList(list.id);
    return sendEmpty(response);
  }
  throw new HttpFailure(405, 'Method not allowed');
}

async function routeTasks(state: EmulatorState, request: IncomingMessage, response: ServerResponse, rest: string[], query: URLSearchParams) {
  const method = request.method ?? 'GET';
  const [listId, collection, taskId, action, ...extra] = rest;
  if (listId === undefined || !state.findList(listId)) throw notFound();
  if (collection === 'clear' && taskId === undefined && method === 'POST') {
    state.clearCompleted(listId);
    return sendEmpty(response);
  }
  if (collection !== 'tasks' || extra.length > 0) throw notFound();

  if (taskId === undefined) {
    if (method === 'GET') {
      const { items, nextPageToken } = page(visibleTasks(state, listId, query), query);
      const ordered = inPageOrder(state, items);
      return sendJson(response, 200, { kind: 'tasks#tasks', etag: '"tasks"', nextPageToken, items: ordered.length ? ordered : undefined });
    }
    if (method === 'POST') {
      const parent = optionalParam(query, 'parent');
      const previous = optionalParam(query, 'previous');
      checkParent(state, listId, parent);
      checkPrevious(state, listId, parent, previous);
      const fields = readTaskFields(await readJsonObject(request));
      return sendJson(response, 200, state.insertTask(listId, fields, parent, previous));
    }
    throw new HttpFailure(405, 'Method not allowed');
  }

  const task = state.findTask(listId, taskId);
  if (!task) throw notFound();
  if (action === 'move') {
    if (method !== 'POST') throw new HttpFailure(405, 'Method not allowed');
    // `parent` and `previous` name tasks of the list the task ends up in.
    const destination = optionalParam(query, 'destinationTasklist') ?? listId;
    if (!state.findList(destination)) throw notFound();
    if (destination !== listId && state.repeating.has(task.id)) {
      throw invalid('Recurrent tasks cannot be moved between lists.');
    }
    const parent = optionalParam(query, 'parent');
    const previous = optionalParam(query, 'previous');
    checkParent(state, destination, parent, task.id);
    if (previous === task.id) throw invalid('Invalid previous task.');
    checkPrevious(state, destination, parent, previous);
    if (destination !== listId) state.moveToList(listId, task, destination);
    state.place(destination, task, parent, previous);
    task.updated = state.now();
    return sendJson(response, 200, task);
  }
  if (action !== undefined) throw notFound();
  if (method === 'GET') return sendJson(response, 200, task);
  if (method === 'PATCH' || method === 'PUT') {
    state.applyFields(task, readTaskFields(await readJsonObject(request)));
    return sendJson(response, 200, task);
  }
  if (method === 'DELETE') {
    state.deleteTask(listId, task.id);
    return sendEmpty(response);
  }
  throw new HttpFailure(405, 'Method not allowed');
}

/** Answers a request under "/tasks/v1". */
export async function routeTasksApi(state: EmulatorState, request: IncomingMessage, response: ServerResponse, url: URL): Promise<void> {
  requireBearer(state, request);
  let segments: string[];
  try {
    segments = url.pathname.slice(TASKS_PREFIX.length).split('/').filter(Boolean).map(decodeURIComponent);
  } catch {
    throw notFound();
  }
  if (segments[0] === 'users' && segments[1] === '@me' && segments[2] === 'lists') {
    return routeLists(state, request, response, segments.slice(3), url.searchParams);
  }
  if (segments[0] === 'lists') return routeTasks(state, request, response, segments.slice(1), url.searchParams);
  throw notFound();
}

/** The user-information resource: the account's e-mail address, name and picture. */
export function answerUserInfo(state: EmulatorState, request: IncomingMessage, response: ServerResponse): void {
  requireBearer(state, request);
  const { email, name, picture } = state.user;
  const [given, ...family] = (name ?? '').split(' ');
  sendJson(response, 200, {
    id: '100000000000000000001',
    email,
    verified_email: true,
    ...(name === undefined ? {} : { name, given_name: given, family_name: family.join(' ') }),
    ...(picture === undefined ? {} : { picture }),
  });
}
