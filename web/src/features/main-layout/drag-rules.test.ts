import { describe, expect, it } from 'vitest';

import { dragEndOutcome, dragStartState, mainWindowCollisions, NO_DRAG } from './drag-rules';

import type { DragOutcome, TaskMap } from './drag-rules';

const open = (id: string, extra: Record<string, string> = {}) => ({ id, status: 'needsAction', ...extra });

const tasks: TaskMap = {
  work: [
    open('A'),
    { id: 'done', status: 'completed' },
    open('B'),
    open('sub', { parent: 'B' }),
    open('C'),
    open('D'),
  ],
  home: [open('H')],
};

function drop(activeId: string, overId: string | null, selectedListId: string | null = 'work'): DragOutcome {
  return dragEndOutcome({
    activeId,
    overId,
    started: dragStartState(activeId, tasks),
    selectedListId,
    tasks,
  });
}

describe('drag start', () => {
  it('tells a dragged list from a dragged task and finds the task in its list', () => {
    expect(dragStartState('sortable-list-home', tasks)).toEqual({ ...NO_DRAG, draggedListId: 'home' });
    expect(dragStartState('H', tasks)).toEqual({
      draggedTask: tasks.home[0],
      draggedFromListId: 'home',
      draggedListId: null,
    });
    expect(dragStartState('gone', tasks)).toEqual(NO_DRAG);
  });
});

describe('drag end', () => {
  it.each<[string, string, string | null, string | null, DragOutcome]>([
    // Lists in custom order.
    ['list onto another list', 'sortable-list-work', 'sortable-list-home', 'work',
      { kind: 'reorderLists', movedListId: 'work', targetListId: 'home' }],
    ['list onto itself', 'sortable-list-work', 'sortable-list-work', 'work', { kind: 'none' }],
    ['list onto a task', 'sortable-list-work', 'B', 'work', { kind: 'none' }],
    ['list onto a task target', 'sortable-list-work', 'droppable-list-home', 'work', { kind: 'none' }],
    // Tasks onto list rows, whatever is selected.
    ['task onto another list', 'H', 'droppable-list-work', 'home',
      { kind: 'moveToList', sourceListId: 'home', taskId: 'H', targetListId: 'work' }],
    ['task onto another list in the filter view', 'B', 'droppable-list-home', null,
      { kind: 'moveToList', sourceListId: 'work', taskId: 'B', targetListId: 'home' }],
    ['task onto its own list', 'B', 'droppable-list-work', 'work', { kind: 'none' }],
    // Reordering within the selected list (A, B, C, D open and top-level).
    ['A onto C', 'A', 'C', 'work', { kind: 'moveTask', listId: 'work', taskId: 'A', previousTaskId: 'C' }],
    ['D onto B', 'D', 'B', 'work', { kind: 'moveTask', listId: 'work', taskId: 'D', previousTaskId: 'A' }],
    ['C onto A', 'C', 'A', 'work', { kind: 'moveTask', listId: 'work', taskId: 'C', previousTaskId: null }],
    ['B onto C', 'B', 'C', 'work', { kind: 'moveTask', listId: 'work', taskId: 'B', previousTaskId: 'C' }],
    ['task onto itself', 'B', 'B', 'work', { kind: 'none' }],
    ['task onto a completed task', 'B', 'done', 'work', { kind: 'none' }],
    ['task onto a sub-task', 'A', 'sub', 'work', { kind: 'none' }],
    ['task onto a task with no list selected', 'A', 'C', null, { kind: 'none' }],
    ['no target', 'A', null, 'work', { kind: 'none' }],
    ['unknown dragged task', 'gone', 'droppable-list-home', 'work', { kind: 'none' }],
  ])('%s', (_name, activeId, overId, selected, expected) => {
    expect(drop(activeId, overId, selected)).toEqual(expected);
  });

  it.each([
    ['A onto the orphan', 'A', 'orphan', 'orphan'],
    ['B onto the orphan', 'B', 'orphan', 'A'],
  ])('counts a sub-task whose parent is not in the list among the top-level tasks: %s', (_name, activeId, overId, previous) => {
    const withOrphan: TaskMap = { work: [open('A'), open('orphan', { parent: 'cleared' }), open('B')] };
    const started = dragStartState(activeId, withOrphan);
    expect(dragEndOutcome({ activeId, overId, started, selectedListId: 'work', tasks: withOrphan }))
      .toEqual({ kind: 'moveTask', listId: 'work', taskId: activeId, previousTaskId: previous });
  });

  it('works on the tasks as they are at the drop, not at the start', () => {
    const started = dragStartState('A', tasks);
    const afterSync: TaskMap = { work: [open('C'), open('A')] };
    expect(dragEndOutcome({ activeId: 'A', overId: 'C', started, selectedListId: 'work', tasks: afterSync }))
      .toEqual({ kind: 'moveTask', listId: 'work', taskId: 'A', previousTaskId: null });
  });
});

describe('collisions', () => {
  const rect = (top: number) => ({ top, left: 0, width: 100, height: 20, bottom: top + 20, right: 100 });
  const containers = ['sortable-list-a', 'droppable-list-a', 'A', 'B'].map((id) => ({ id }));
  const droppableRects = new Map<string, ReturnType<typeof rect>>([
    ['sortable-list-a', rect(0)],
    ['droppable-list-a', rect(0)],
    ['A', rect(100)],
    ['B', rect(200)],
  ]);

  function nearest(activeId: string, top: number): string | undefined {
    const collisions = mainWindowCollisions({
      active: { id: activeId } as never,
      collisionRect: rect(top),
      droppableRects: droppableRects as never,
      droppableContainers: containers as never,
      pointerCoordinates: null,
    });
    return collisions[0]?.id as string | undefined;
  }

  it.each([
    ['a task over a list row takes its task target', 'B', 0, 'droppable-list-a'],
    ['a task over a task row takes the task', 'B', 95, 'A'],
    ['a list over a list row takes its sortable identity', 'sortable-list-b', 0, 'sortable-list-a'],
  ])('%s', (_name, activeId, top, expected) => {
    expect(nearest(activeId, top)).toBe(expected);
  });

  it('lets a list released nearest a task row land on the task, which changes nothing', () => {
    const overId = nearest('sortable-list-work', 200) ?? null;
    expect(overId).toBe('B');
    expect(drop('sortable-list-work', overId)).toEqual({ kind: 'none' });
  });
});
