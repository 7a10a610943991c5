import type { Task, TaskList } from '@/lib/google-tasks';
import { compareDueDates } from '@/lib/dates';
import type { ListSortMode, SortMode } from './task-store-types';

// The store only holds the two modes; the task pane and the sidebar apply
// them with these helpers when they show tasks and lists. Both answer copies.

function compareByDue(a: Task, b: Task): number {
  if (!a.due || !b.due) return (a.due ? 0 : 1) - (b.due ? 0 : 1);
  return compareDueDates(a.due, b.due);
}

/** Tasks in the given order: "custom" keeps the stored order, "date" puts earlier due dates first and undated last. */
export function orderTasks<T extends Task>(tasks: readonly T[], mode: SortMode): T[] {
  // Array sorting is stable, so equal dates and undated tasks keep their custom order.
  return mode === 'date' ? [...tasks].sort(compareByDue) : [...tasks];
}

/** Lists in the given order: "alphabetical" by title in the user's locale, otherwise as stored. */
export function orderTaskLists(lists: readonly TaskList[], mode: ListSortMode): TaskList[] {
  if (mode !== 'alphabetical') return [...lists];
  return [...lists].sort((a, b) => (a.title ?? '').localeCompare(b.title ?? ''));
}
