import type { Task } from '@/lib/google-tasks';
import { applyPatch } from './task-store-entries';

// Edits of one task reach Google one after another, in the order they were
// made: the detail panel sends one at each pause in typing, and a slow or
// retried older edit that landed after a newer one would leave the older text
// on Google. While edits of a task are on their way, what the store shows of
// it is what Google last confirmed with every edit still to come applied over
// it, so no answer ever puts back an older text than the one last typed.

export interface TaskEdit {
  readonly taskId: string;
  readonly patch: object;
}

interface TaskEdits {
  /** The task as Google last answered it, or as it stood before the first edit on the way. */
  confirmed: Task | undefined;
  /** The edits on their way, oldest first. */
  waiting: TaskEdit[];
  /** Settles once the last edit sent has been answered. */
  tail: Promise<unknown>;
}

export interface EditQueue {
  /** Notes an edit of the task, which stood as `before` just before it. */
  begin: (taskId: string, patch: object, before: Task | undefined) => TaskEdit;
  /** Sends the edit once every earlier edit of its task has been answered; answers the edit's own answer. */
  send: <T>(edit: TaskEdit, request: () => Promise<T>) => Promise<T>;
  /** Google has answered the edit with the task. */
  confirm: (edit: TaskEdit, reply: Task) => void;
  /**
   * What the store shows of the task once the edit has been answered: `task`
   * (Google's answer, or by default what it last confirmed) with the edits
   * after this one applied over it; undefined when nothing is known of it.
   */
  shown: (edit: TaskEdit, task?: Task) => Task | undefined;
  /** The edit is done, answered or failed. */
  finish: (edit: TaskEdit) => void;
}

export function createEditQueue(): EditQueue {
  const byTask = new Map<string, TaskEdits>();
  const edits = (edit: TaskEdit): TaskEdits | undefined => byTask.get(edit.taskId);

  return {
    begin: (taskId, patch, before) => {
      const edit: TaskEdit = { taskId, patch };
      const known = byTask.get(taskId);
      if (known) known.waiting.push(edit);
      else byTask.set(taskId, { confirmed: before, waiting: [edit], tail: Promise.resolve() });
      return edit;
    },
    send: (edit, request) => {
      const queue = edits(edit);
      if (!queue) return request();
      // With no earlier edit still on its way, the edit goes at once.
      const answer = queue.waiting.indexOf(edit) <= 0 ? request() : queue.tail.then(request);
      queue.tail = answer.catch(() => undefined);
      return answer;
    },
    confirm: (edit, reply) => {
      const queue = edits(edit);
      if (queue) queue.confirmed = reply;
    },
    shown: (edit, task) => {
      const queue = edits(edit);
      const base = task ?? queue?.confirmed;
      if (!base) return undefined;
      const later = queue ? queue.waiting.slice(queue.waiting.indexOf(edit) + 1) : [];
      return later.reduce((shown, next) => applyPatch(shown, next.patch), base);
    },
    finish: (edit) => {
      const queue = edits(edit);
      if (!queue) return;
      queue.waiting = queue.waiting.filter((waiting) => waiting !== edit);
      if (queue.waiting.length === 0) byTask.delete(edit.taskId);
    },
  };
}
