import { randomBytes } from 'node:crypto';

// The emulator's whole world, in memory: one Google account with its task lists
// and tasks, the tokens the web service has issued, and what the web service
// publishes about versions.

export interface UserRecord {
  email: string;
  name?: string;
  picture?: string;
}

export interface TaskRecord {
  kind: 'tasks#task';
  id: string;
  etag: string;
  title: string;
  updated: string;
  selfLink: string;
  parent?: string;
  position: string;
  notes?: string;
  status: 'needsAction' | 'completed';
  due?: string;
  completed?: string;
  hidden?: boolean;
  deleted?: boolean;
  links: unknown[];
  webViewLink: string;
}

export interface ListRecord {
  kind: 'tasks#taskList';
  id: string;
  etag: string;
  title: string;
  updated: string;
  selfLink: string;
}

export interface VersionAnswer {
  status: number;
  body: unknown;
}

export interface UpdateRelease {
  version: string;
  url: string;
  signature: string;
  notes?: string;
  pub_date?: string;
}

/**
 * A seeded task. `hidden` (with status "completed") is a task completed in
 * Google's own apps or cleared; a `parent` that names no task of the list
 * makes an orphaned sub-task; `repeating` marks a task that repeats, which
 * Google keeps out of its resource but refuses to move to another list.
 */
export type SeedTask = Partial<TaskRecord> & { title?: string; repeating?: boolean };

/** What a seed file may hold; every part is optional. */
export interface Seed {
  user?: UserRecord;
  taskLists?: (Partial<ListRecord> & { title: string; tasks?: SeedTask[] })[];
  accessTokens?: string[];
  refreshTokens?: string[];
  accessTokenLifetimeSeconds?: number;
  version?: unknown;
  update?: UpdateRelease | null;
}

export const DEFAULT_USER: UserRecord = {
  email: 'ada@example.com',
  name: 'Ada Lovelace',
  picture: 'https://example.com/ada.png',
};

export function newId(): string {
  return randomBytes(16).toString('base64url');
}

/** Google's order of siblings: `position` compared as text, code unit by code unit. */
function byPosition(a: TaskRecord, b: TaskRecord): number {
  if (a.position === b.position) return 0;
  return a.position < b.position ? -1 : 1;
}

function nowIso(clock: () => number): string {
  return new Date(clock()).toISOString();
}

export class EmulatorState {
  user: UserRecord = { ...DEFAULT_USER };
  lists: ListRecord[] = [];
  tasks = new Map<string, TaskRecord[]>();
  /** Access token → expiry (ms since the epoch). */
  accessTokens = new Map<string, number>();
  refreshTokens = new Set<string>();
  accessTokenLifetimeSeconds = 3600;
  version: VersionAnswer = {
    status: 200,
    body: { version: '0.9.1', downloadUrl: 'https://zorvik.app/download', releaseNotes: '' },
  };
  update: UpdateRelease | null = null;
  /** Ids of the tasks that repeat; Google's resource has no field for it. */
  repeating = new Set<string>();
  /** Deleted tasks by list, which Google still lists with `showDeleted`. */
  deletedTasks = new Map<string, TaskRecord[]>();
  /**
   * The order of the items within each page of a task read. Google promises
   * none; "reversed" lets tests meet a page that is not in `position` order.
   */
  pageOrder: 'position' | 'reversed' = 'position';

  constructor(
    readonly origin: () => string,
    readonly clock: () => number = Date.now,
  ) {}

  now(): string {
    return nowIso(this.clock);
  }

  load(seed: Seed): void {
    this.user = seed.user ? { ...seed.user } : { ...DEFAULT_USER };
    this.lists = [];
    this.tasks.clear();
    this.deletedTasks.clear();
    this.repeating.clear();
    this.pageOrder = 'position';
    this.accessTokens.clear();
    this.refreshTokens.clear();
    this.accessTokenLifetimeSeconds = seed.accessTokenLifetimeSeconds ?? 3600;
    if (seed.version !== undefined) this.version = { status: 200, body: seed.version };
    this.update = seed.update ?? null;
    for (const token of seed.accessTokens ?? []) this.accessTokens.set(token, this.clock() + this.accessTokenLifetimeSeconds * 1000);
    for (const token of seed.refreshTokens ?? []) this.refreshTokens.add(token);
    for (const list of seed.taskLists ?? []) {
      const created = this.createList(list.title, list.id);
      // Seeded tasks keep their given order; parents must come before their sub-tasks.
      const siblingsSeen = new Map<string, string>();
      for (const task of list.tasks ?? []) {
        const key = task.parent ?? '';
        const made = this.insertTask(created.id, task, task.parent, siblingsSeen.get(key), task.id);
        if (task.hidden && made.status === 'completed') made.hidden = true;
        if (task.repeating) this.repeating.add(made.id);
        siblingsSeen.set(key, made.id);
      }
    }
  }

  // Tokens

  issueTokens(): { accessToken: string; refreshToken: string; expiresIn: number } {
    const refreshToken = `rt-${newId()}`;
    this.refreshTokens.add(refreshToken);
    return { accessToken: this.issueAccessToken(), refreshToken, expiresIn: this.accessTokenLifetimeSeconds };
  }

  issueAccessToken(): string {
    const token = `at-${newId()}`;
    this.accessTokens.set(token, this.clock() + this.accessTokenLifetimeSeconds * 1000);
    return token;
  }

  isValidAccessToken(token: string): boolean {
    const expiry = this.accessTokens.get(token);
    return expiry !== undefined && this.clock() < expiry;
  }

  /** Expires one access token, or every one when none is named. */
  expireAccessTokens(token?: string): void {
    for (const key of this.accessTokens.keys()) {
      if (token === undefined || key === token) this.accessTokens.set(key, 0);
    }
  }

  // Lists

  findList(id: string): ListRecord | undefined {
    return this.lists.find((list) => list.id === id);
  }

  createList(title: string, id = newId()): ListRecord {
    const list: ListRecord = {
      kind: 'tasks#taskList',
      id,
      etag: `"${newId()}"`,
      title,
      updated: this.now(),
      selfLink: `${this.origin()}/tasks/v1/users/@me/lists/${id}`,
    };
    this.lists.push(list);
    this.tasks.set(id, []);
    return list;
  }

  touchList(list: ListRecord): void {
    list.updated = this.now();
    list.etag = `"${newId()}"`;
  }

  deleteList(id: string): void {
    this.lists = this.lists.filter((list) => list.id !== id);
    this.tasks.delete(id);
    this.deletedTasks.delete(id);
  }

  // Tasks

  listTasks(listId: string): TaskRecord[] {
    return this.tasks.get(listId) ?? [];
  }

  findTask(listId: string, taskId: string): TaskRecord | undefined {
    return this.listTasks(listId).find((task) => task.id === taskId);
  }

  /** Siblings under one parent (top level when none), in position order. */
  siblings(listId: string, parent: string | undefined): TaskRecord[] {
    return this.listTasks(listId)
      .filter((task) => task.parent === parent)
      .sort(byPosition);
  }

  /**
   * Tasks in the order Google lists them: each parent followed by its
   * sub-tasks, and last the sub-tasks whose parent the list no longer holds.
   */
  orderedTasks(listId: string): TaskRecord[] {
    const result: TaskRecord[] = [];
    const seen = new Set<string>();
    const visit = (parent: string | undefined) => {
      for (const task of this.siblings(listId, parent)) {
        result.push(task);
        seen.add(task.id);
        visit(task.id);
      }
    };
    visit(undefined);
    const orphans = this.listTasks(listId)
      .filter((task) => task.parent !== undefined && !this.findTask(listId, task.parent))
      .sort(byPosition);
    for (const orphan of orphans) {
      result.push(orphan);
      seen.add(orphan.id);
      visit(orphan.id);
    }
    return result;
  }

  /** What Google's web and phone apps do when they complete a task: completed, and hidden at once. */
  completeInGoogleApps(task: TaskRecord): void {
    this.applyFields(task, { status: 'completed' });
    task.hidden = true;
  }

  /** Places a task after `previous` among the siblings under `parent` (first when none). */
  place(listId: string, task: TaskRecord, parent: string | undefined, previous: string | undefined): void {
    const others = this.siblings(listId, parent).filter((sibling) => sibling.id !== task.id);
    const index = previous === undefined ? 0 : others.findIndex((sibling) => sibling.id === previous) + 1;
    task.parent = parent;
    if (parent === undefined) delete task.parent;
    others.splice(index, 0, task);
    others.forEach((sibling, i) => {
      sibling.position = String(i).padStart(20, '0');
    });
  }

  insertTask(
    listId: string,
    fields: Partial<TaskRecord>,
    parent: string | undefined,
    previous: string | undefined,
    id = newId(),
  ): TaskRecord {
    const task: TaskRecord = {
      kind: 'tasks#task',
      id,
      etag: '',
      title: '',
      updated: '',
      selfLink: `${this.origin()}/tasks/v1/lists/${listId}/tasks/${id}`,
      position: '',
      status: 'needsAction',
      links: [],
      webViewLink: `${this.origin()}/tasks/task/${id}`,
    };
    this.applyFields(task, fields);
    this.listTasks(listId).push(task);
    this.place(listId, task, parent, previous);
    return task;
  }

  /** Writes the fields a client may set, as Google does: dates keep only their day. */
  applyFields(task: TaskRecord, fields: Partial<TaskRecord>): void {
    if (fields.title !== undefined) task.title = String(fields.title);
    if ('notes' in fields) {
      if (fields.notes === null || fields.notes === undefined) delete task.notes;
      else task.notes = String(fields.notes);
    }
    if ('due' in fields) {
      if (fields.due === null || fields.due === undefined) delete task.due;
      else task.due = `${String(fields.due).slice(0, 10)}T00:00:00.000Z`;
    }
    if (fields.status !== undefined) task.status = fields.status;
    if (task.status === 'completed') {
      task.completed = fields.completed ? String(fields.completed) : (task.completed ?? this.now());
    } else {
      delete task.completed;
      delete task.hidden;
    }
    task.updated = this.now();
    task.etag = `"${newId()}"`;
  }

  /** The ids of a task and of every task below it. */
  private withDescendants(listId: string, taskId: string): Set<string> {
    const family = new Set([taskId]);
    for (let grew = true; grew; ) {
      grew = false;
      for (const task of this.listTasks(listId)) {
        if (task.parent && family.has(task.parent) && !family.has(task.id)) {
          family.add(task.id);
          grew = true;
        }
      }
    }
    return family;
  }

  /** Removes a task with its sub-tasks; Google keeps them as deleted, for `showDeleted`. */
  deleteTask(listId: string, taskId: string): void {
    const doomed = this.withDescendants(listId, taskId);
    const gone = this.listTasks(listId).filter((task) => doomed.has(task.id));
    for (const task of gone) {
      task.deleted = true;
      task.updated = this.now();
    }
    this.deletedTasks.set(listId, [...(this.deletedTasks.get(listId) ?? []), ...gone]);
    this.tasks.set(
      listId,
      this.listTasks(listId).filter((task) => !doomed.has(task.id)),
    );
  }

  /**
   * Carries a task with its sub-tasks into another list, as Google's move with a
   * destination list does: they keep their ids, fields and order below the task,
   * which the caller then places among its new siblings.
   */
  moveToList(fromListId: string, task: TaskRecord, toListId: string): void {
    const family = this.withDescendants(fromListId, task.id);
    const moving = this.listTasks(fromListId).filter((other) => family.has(other.id));
    this.tasks.set(
      fromListId,
      this.listTasks(fromListId).filter((other) => !family.has(other.id)),
    );
    for (const moved of moving) {
      moved.selfLink = `${this.origin()}/tasks/v1/lists/${toListId}/tasks/${moved.id}`;
      this.listTasks(toListId).push(moved);
    }
  }

  /** Hides every completed task of a list. */
  clearCompleted(listId: string): void {
    for (const task of this.listTasks(listId)) if (task.status === 'completed') task.hidden = true;
  }

  dump(): unknown {
    return {
      user: this.user,
      taskLists: this.lists.map((list) => ({ ...list, tasks: this.orderedTasks(list.id) })),
      accessTokenCount: this.accessTokens.size,
      refreshTokenCount: this.refreshTokens.size,
      version: this.version,
      update: this.update,
    };
  }
}
