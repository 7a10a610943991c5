import { closestCenter } from '@dnd-kit/core';

import { topLevelTasks } from '@/stores/task-store-positions';

import type { CollisionDetection } from '@dnd-kit/core';

// The main window's one drag context carries three kinds of identity: a task
// row by the task's id, a list row in custom order by SORTABLE_LIST_PREFIX and
// every list row by DROPPABLE_LIST_PREFIX (the target for dragged tasks).
export const SORTABLE_LIST_PREFIX = 'sortable-list-';
export const DROPPABLE_LIST_PREFIX = 'droppable-list-';

export const sortableListId = (listId: string): string => SORTABLE_LIST_PREFIX + listId;
export const droppableListId = (listId: string): string => DROPPABLE_LIST_PREFIX + listId;

interface TaskLike {
  id: string;
  status?: string;
  parent?: string | null;
}

export type TaskMap<T extends TaskLike = TaskLike> = Record<string, T[]>;

export interface DragStartState<T extends TaskLike = TaskLike> {
  draggedTask: T | null;
  draggedFromListId: string | null;
  draggedListId: string | null;
}

export const NO_DRAG: DragStartState<never> = {
  draggedTask: null,
  draggedFromListId: null,
  draggedListId: null,
};

/** What a drag that starts on `activeId` is dragging: a list, a task, or nothing known. */
export function dragStartState<T extends TaskLike>(activeId: string, tasks: TaskMap<T>): DragStartState<T> {
  if (activeId.startsWith(SORTABLE_LIST_PREFIX)) {
    return { ...NO_DRAG, draggedListId: activeId.slice(SORTABLE_LIST_PREFIX.length) };
  }
  for (const [listId, listTasks] of Object.entries(tasks)) {
    const task = listTasks.find((candidate) => candidate.id === activeId);
    if (task) return { draggedTask: task, draggedFromListId: listId, draggedListId: null };
  }
  return NO_DRAG;
}

export type DragOutcome =
  | { kind: 'none' }
  | { kind: 'reorderLists'; movedListId: string; targetListId: string }
  | { kind: 'moveToList'; sourceListId: string; taskId: string; targetListId: string }
  | { kind: 'moveTask'; listId: string; taskId: string; previousTaskId: string | null };

export interface DragEndInput<T extends TaskLike = TaskLike> {
  activeId: string;
  overId: string | null;
  started: DragStartState<T>;
  selectedListId: string | null;
  tasks: TaskMap<T>;
}

const NOTHING: DragOutcome = { kind: 'none' };

// The rows that the pane sorts: its open top-level tasks in the entry's order,
// which is Google's, sub-tasks whose parent is not in the list among them.
const openTopLevel = (tasks: readonly TaskLike[]): TaskLike[] =>
  topLevelTasks(tasks).filter((task) => task.status !== 'completed');

/**
 * The previous task for a task moved from `from` to `to` among `ids`: the target
 * itself when moving down, nothing when moving to the top, else the task just
 * before the target. So a task dragged down lands after the target and a task
 * dragged up lands before it.
 */
export function previousTaskId(ids: readonly string[], from: number, to: number): string | null {
  if (from < to) return ids[to];
  if (to === 0) return null;
  return ids[to - 1];
}

/** Decides what a drop does, from the state kept at drag start and the store at drop time. */
export function dragEndOutcome<T extends TaskLike>(input: DragEndInput<T>): DragOutcome {
  const { activeId, overId, started, selectedListId, tasks } = input;
  if (overId === null) return NOTHING;

  if (
    started.draggedListId !== null &&
    activeId.startsWith(SORTABLE_LIST_PREFIX) &&
    overId.startsWith(SORTABLE_LIST_PREFIX)
  ) {
    const targetListId = overId.slice(SORTABLE_LIST_PREFIX.length);
    if (targetListId === started.draggedListId) return NOTHING;
    return { kind: 'reorderLists', movedListId: started.draggedListId, targetListId };
  }

  const task = started.draggedTask;
  const sourceListId = started.draggedFromListId;
  if (!task || sourceListId === null) return NOTHING;

  if (overId.startsWith(DROPPABLE_LIST_PREFIX)) {
    const targetListId = overId.slice(DROPPABLE_LIST_PREFIX.length);
    if (targetListId === sourceListId) return NOTHING;
    return { kind: 'moveToList', sourceListId, taskId: task.id, targetListId };
  }

  if (selectedListId === null || overId.startsWith(SORTABLE_LIST_PREFIX)) return NOTHING;
  const ids = openTopLevel(tasks[selectedListId] ?? []).map((t) => t.id);
  const from = ids.indexOf(task.id);
  const to = ids.indexOf(overId);
  if (from < 0 || to < 0 || from === to) return NOTHING;
  return {
    kind: 'moveTask',
    listId: selectedListId,
    taskId: task.id,
    previousTaskId: previousTaskId(ids, from, to),
  };
}

/**
 * Closest-centre collisions over the targets that the dragged item can meet. A
 * list row in custom order carries both of its identities on one element, so a
 * dragged list leaves out the rows' task targets and a dragged task the rows'
 * sortable identities. Task rows stay in reach of a dragged list: released
 * nearest one, the list lands on a task, and the drop does nothing.
 */
export const mainWindowCollisions: CollisionDetection = (args) => {
  const draggingList = String(args.active.id).startsWith(SORTABLE_LIST_PREFIX);
  const otherKindOfListTarget = draggingList ? DROPPABLE_LIST_PREFIX : SORTABLE_LIST_PREFIX;
  const droppableContainers = args.droppableContainers.filter(
    (container) => !String(container.id).startsWith(otherKindOfListTarget),
  );
  return closestCenter({ ...args, droppableContainers });
};
