// Google's own resource objects. The interface keeps every field the service
// returns (they pass on to the cache unchanged); the ones below are those the
// service documents, and the interface reads and writes only id, title, notes,
// status, due, completed and parent.

export interface TaskList {
  id: string;
  title: string;
  kind?: string;
  etag?: string;
  updated?: string;
  selfLink?: string;
}

export type TaskStatus = 'needsAction' | 'completed';

export interface Task {
  id: string;
  title: string;
  notes?: string;
  status: TaskStatus;
  /** RFC 3339; the date part names a calendar date. */
  due?: string;
  /** RFC 3339 time of completion, present on completed tasks. */
  completed?: string;
  /** Id of the parent task; absent on a top-level task. */
  parent?: string;
  kind?: string;
  etag?: string;
  updated?: string;
  selfLink?: string;
  position?: string;
  hidden?: boolean;
  deleted?: boolean;
  links?: { type: string; description?: string; link: string }[];
}

/** The fields a caller may send when creating or changing a task. */
export type TaskFields = Partial<Omit<Task, 'id'>>;
