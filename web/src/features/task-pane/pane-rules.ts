import { topLevelTasks } from '@/stores/task-store-positions';

interface TaskLike {
  id: string;
  status?: string;
  parent?: string | null;
}

export interface PaneRow<T extends TaskLike> {
  task: T;
  listId: string;
  depth: 0 | 1;
  hasSubtasks: boolean;
  isExpanded: boolean;
}

export interface PaneInput<T extends TaskLike> {
  searchQuery: string;
  selectedListId: string | null;
  /** The store's `getFilteredTasks()`: flat tasks carrying their list id. */
  filteredTasks: readonly (T & { listId: string })[];
  /** The selected list's entry of `tasks`, or empty. */
  listTasks: readonly T[];
  /** The store's `getSubtasks` for the selected list. */
  subtasksOf: (parentId: string) => T[];
  expandedTasks: Readonly<Record<string, boolean>>;
  /** The task order chosen by the sort mode, applied to open top-level tasks and to each parent's sub-tasks. */
  order: (tasks: T[]) => T[];
}

const isCompleted = (task: TaskLike): boolean => task.status === 'completed';

/** Any search text, even a single blank, puts the pane into search mode. */
export const isSearchMode = (searchQuery: string): boolean => searchQuery !== '';

function flatRow<T extends TaskLike>(task: T & { listId: string }): PaneRow<T> {
  return { task, listId: task.listId, depth: 0, hasSubtasks: false, isExpanded: false };
}

/** The rows of the pane, in the order they are shown. */
export function paneRows<T extends TaskLike>(input: PaneInput<T>): PaneRow<T>[] {
  if (isSearchMode(input.searchQuery)) return input.filteredTasks.map(flatRow);
  const listId = input.selectedListId;
  if (listId === null) return input.filteredTasks.filter((task) => !isCompleted(task)).map(flatRow);

  const rows: PaneRow<T>[] = [];
  // A sub-task whose parent is not in the list stands among the top-level tasks.
  const parents = input.order(topLevelTasks(input.listTasks).filter((task) => !isCompleted(task)));
  for (const task of parents) {
    const subtasks = input.order(input.subtasksOf(task.id).filter((sub) => !isCompleted(sub)));
    const isExpanded = input.expandedTasks[task.id] ?? true;
    rows.push({ task, listId, depth: 0, hasSubtasks: subtasks.length > 0, isExpanded });
    if (!isExpanded) continue;
    for (const sub of subtasks) rows.push({ task: sub, listId, depth: 1, hasSubtasks: false, isExpanded: false });
  }
  return rows;
}

/** The selected list's completed top-level tasks, in the entry's order; none without a list. */
export function completedTasks<T extends TaskLike>(selectedListId: string | null, listTasks: readonly T[]): T[] {
  if (selectedListId === null) return [];
  return topLevelTasks(listTasks).filter(isCompleted);
}

export type PaneTitle =
  | { kind: 'search'; query: string }
  | { kind: 'list'; title: string }
  | { kind: 'filter'; filter: string }
  | { kind: 'none' };

/** Which title the pane's header shows, first rule that applies. */
export function paneTitle(
  searchQuery: string,
  selectedList: { title?: string } | undefined,
  activeFilter: string | null,
): PaneTitle {
  if (isSearchMode(searchQuery)) return { kind: 'search', query: searchQuery };
  if (selectedList) return { kind: 'list', title: selectedList.title ?? '' };
  if (activeFilter) return { kind: 'filter', filter: activeFilter };
  return { kind: 'none' };
}
