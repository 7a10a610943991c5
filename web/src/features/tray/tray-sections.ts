import { isPast, isToday } from '@/lib/dates';

import type { Task } from '@/lib/google-tasks';

export const OVERDUE_LIMIT = 5;
export const TODAY_LIMIT = 8;

/** A task as the menu-bar window lists it, with the list it came from. */
export interface TrayTask {
  task: Task;
  listId: string;
}

export interface TraySections {
  overdue: TrayTask[];
  today: TrayTask[];
}

/**
 * The open tasks due before today and those due today, across every list in
 * the order of the store's task map. Sub-tasks count like any other task: the
 * window is a reminder, and a sub-task due today is as pressing as its parent.
 */
export function traySections(tasks: Readonly<Record<string, readonly Task[]>>, now: Date = new Date()): TraySections {
  const overdue: TrayTask[] = [];
  const today: TrayTask[] = [];
  for (const [listId, listTasks] of Object.entries(tasks)) {
    for (const task of listTasks) {
      if (task.status !== 'needsAction' || !task.due) continue;
      if (isPast(task.due, now)) {
        if (overdue.length < OVERDUE_LIMIT) overdue.push({ task, listId });
      } else if (isToday(task.due, now) && today.length < TODAY_LIMIT) {
        today.push({ task, listId });
      }
    }
  }
  return { overdue, today };
}
