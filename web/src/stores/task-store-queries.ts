import type { Task } from '@/lib/google-tasks';
import { isAfterTomorrow, isPast, isToday, isTomorrow } from '@/lib/dates';
import { TASK_FILTERS } from './task-store-types';
import type { FlatTask, TaskEntries, TaskFilter, TaskState } from './task-store-types';
import { topLevelTasks } from './task-store-positions';

/** The tasks stored under a list id, or an empty list when that list has no entry. */
export function entryOf(tasks: TaskEntries, listId: string): Task[] {
  return Object.hasOwn(tasks, listId) ? tasks[listId] : [];
}

export function isCompleted(task: Task): boolean {
  return task.status === 'completed';
}

// Flat copies are kept per stored task object, so repeated queries over an
// unchanged entry answer the same objects and shallow-compared selectors settle.
const flatCopies = new WeakMap<Task, FlatTask>();

function flatten(task: Task, listId: string): FlatTask {
  const known = flatCopies.get(task);
  if (known && known.listId === listId) return known;
  const flat: FlatTask = { ...task, listId };
  flatCopies.set(task, flat);
  return flat;
}

// A sub-task whose parent is not in its list counts as a top-level task there.
function topLevelOf(tasks: TaskEntries, listId: string): FlatTask[] {
  return topLevelTasks(entryOf(tasks, listId)).map((task) => flatten(task, listId));
}

export function getAllTasksFlat(tasks: TaskEntries): FlatTask[] {
  return Object.keys(tasks).flatMap((listId) => topLevelOf(tasks, listId));
}

const DUE_TESTS: Record<Exclude<TaskFilter, 'all'>, (due: string) => boolean> = {
  today: isToday,
  tomorrow: isTomorrow,
  afterTomorrow: isAfterTomorrow,
  past: isPast,
};

function isTaskFilter(value: string): value is TaskFilter {
  return (TASK_FILTERS as readonly string[]).includes(value);
}

/**
 * Whether the filter admits a task that stands at the top level of its list
 * (as every flat task does): open, and due as the filter asks.
 */
export function filterAdmits(filter: TaskFilter, task: Task): boolean {
  if (isCompleted(task)) return false;
  if (filter === 'all') return true;
  return Boolean(task.due) && DUE_TESTS[filter](task.due as string);
}

function matchesSearch(task: Task, needle: string): boolean {
  if ((task.title ?? '').toLowerCase().includes(needle)) return true;
  return typeof task.notes === 'string' && task.notes.toLowerCase().includes(needle);
}

/**
 * What the task pane lists: a non-blank search over every list first, then the
 * selected list, then the active filter. Nothing is sorted here.
 */
export function getFilteredTasks(state: TaskState): FlatTask[] {
  if (state.searchQuery.trim() !== '') {
    // Only the emptiness test trims: blanks around the text must be matched.
    const needle = state.searchQuery.toLowerCase();
    return getAllTasksFlat(state.tasks).filter((task) => !isCompleted(task) && matchesSearch(task, needle));
  }
  if (state.selectedListId !== null) return topLevelOf(state.tasks, state.selectedListId);
  const filter = state.activeFilter;
  if (filter !== null) return getAllTasksFlat(state.tasks).filter((task) => filterAdmits(filter, task));
  return [];
}

export function getFilterCount(tasks: TaskEntries, filter: string): number {
  if (!isTaskFilter(filter)) return 0;
  return getAllTasksFlat(tasks).filter((task) => filterAdmits(filter, task)).length;
}

export function getSubtasks(tasks: TaskEntries, listId: string, parentId: string): Task[] {
  return entryOf(tasks, listId).filter((task) => task.parent === parentId);
}
