// Small fixtures for the task store's tests; not part of the page.
import { vi } from 'vitest';
import type { Task, TaskList } from '@/lib/google-tasks';
import { addDays, formatDueDate } from '@/lib/dates';
import { initialTaskState, useTaskStore } from './task-store';
import type { TaskState } from './task-store-types';

/** A fixed local clock: 10 March 2026, 23:30, late enough that UTC is a day off somewhere. */
export const FIXED_NOW = new Date(2026, 2, 10, 23, 30);

export function useFixedClock(now: Date = FIXED_NOW): void {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(now);
}

/** The due text for the local day `days` away from the fixed clock. */
export function dueIn(days: number, now: Date = FIXED_NOW): string {
  return formatDueDate(addDays(now, days));
}

export function task(id: string, fields: Partial<Task> = {}): Task {
  return { id, title: id, status: 'needsAction', ...fields };
}

export function list(id: string, title: string = id): TaskList {
  return { id, title };
}

export function resetStore(state: Partial<TaskState> = {}): void {
  useTaskStore.setState({ ...initialTaskState, ...state });
}

export const store = () => useTaskStore.getState();

/** The store's state fields alone, to compare whole (toMatchObject would let extra entries through). */
export function stateFields(): TaskState {
  const state = store();
  const fields = Object.keys(initialTaskState).map((key) => [key, state[key as keyof TaskState]]);
  return Object.fromEntries(fields) as unknown as TaskState;
}

/** A promise with its settle functions, to hold a service call open. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function ids(items: readonly { id: string }[]): string[] {
  return items.map((item) => item.id);
}
