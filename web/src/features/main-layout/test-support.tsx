// Fixtures for the main window's component tests; not part of the page.
import { DndContext } from '@dnd-kit/core';
import { vi } from 'vitest';

import { useDragSensors } from './use-drag-sensors';

import { initI18n } from '@/i18n';
import { INITIAL_AUTH_STATE, useAuthStore } from '@/stores/auth-store';
import { initialTaskState, useTaskStore } from '@/stores/task-store';

import type { ReactNode } from 'react';
import type { Task, TaskList } from '@/lib/google-tasks';
import type { TaskState, TaskStore } from '@/stores/task-store';

initI18n();

export function task(id: string, fields: Partial<Task> = {}): Task {
  return { id, title: id, status: 'needsAction', ...fields };
}

export function list(id: string, title: string = id): TaskList {
  return { id, title };
}

type ActionName = {
  [K in keyof TaskStore]: TaskStore[K] extends (...args: never[]) => Promise<unknown> ? K : never;
}[keyof TaskStore];

/**
 * Resets both stores to their start and replaces the store's service actions
 * with spies, so a view test sees exactly which action a control calls and
 * never reaches the network. Spies answer at once and change nothing.
 */
export function resetStores(state: Partial<TaskState> = {}) {
  useAuthStore.setState({ ...INITIAL_AUTH_STATE });
  const spies = {
    addTask: vi.fn(async (_listId: string, fields: { title?: string }) => task('new', fields)),
    updateTask: vi.fn(async () => true),
    deleteTask: vi.fn(async () => {}),
    toggleTaskComplete: vi.fn(async () => {}),
    moveTask: vi.fn(async () => {}),
    moveTaskToList: vi.fn(async () => {}),
    addSubtask: vi.fn(async () => {}),
    updateSubtask: vi.fn(async () => {}),
    toggleSubtaskComplete: vi.fn(async () => {}),
    deleteSubtask: vi.fn(async () => {}),
    reorderSubtask: vi.fn(async () => {}),
    addTaskList: vi.fn(async () => {}),
    updateTaskList: vi.fn(async () => {}),
    deleteTaskList: vi.fn(async () => {}),
    fetchTasks: vi.fn(async () => {}),
  } satisfies Partial<Record<ActionName, unknown>>;
  useTaskStore.setState({ ...initialTaskState, ...spies, ...state } as Partial<TaskStore>);
  return spies;
}

export const store = () => useTaskStore.getState();

/** A drag context with the window's sensors, for views rendered without `MainLayout`. */
export function DragContext({ children }: { children: ReactNode }) {
  return <DndContext sensors={useDragSensors()}>{children}</DndContext>;
}
