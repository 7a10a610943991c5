import { describe, expect, it } from 'vitest';

import { listRowLook, openTaskCount } from './list-rules';

import type { ListRowLook, ListRowState } from './list-rules';

describe('openTaskCount', () => {
  it('counts open tasks and open sub-tasks but not completed ones', () => {
    const entry = [
      { id: 'p', status: 'needsAction' },
      { id: 's1', status: 'needsAction', parent: 'p' },
      { id: 's2', status: 'needsAction', parent: 'p' },
      { id: 'd', status: 'completed' },
    ];
    expect(openTaskCount(entry)).toBe(3);
    expect(openTaskCount(undefined)).toBe(0);
  });
});

describe('listRowLook', () => {
  const base: ListRowState = { isSelected: false, isDraggingTask: false, isSourceList: false, isOver: false };
  it.each<[string, Partial<ListRowState>, ListRowLook]>([
    ['a task over another list', { isDraggingTask: true, isOver: true }, 'dropTarget'],
    ['a task over a selected other list', { isDraggingTask: true, isOver: true, isSelected: true }, 'dropTarget'],
    ['a task over its own list', { isDraggingTask: true, isOver: true, isSourceList: true, isSelected: true }, 'selected'],
    ['a task dragged elsewhere', { isDraggingTask: true }, 'dropCandidate'],
    ['a task dragged from this list', { isDraggingTask: true, isSourceList: true }, 'plain'],
    ['the selected list', { isSelected: true }, 'selected'],
    ['nothing special', {}, 'plain'],
  ])('%s', (_name, state, expected) => {
    expect(listRowLook({ ...base, ...state })).toBe(expected);
  });
});
