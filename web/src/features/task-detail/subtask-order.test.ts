import { describe, expect, it } from 'vitest';

import { reorderSubtasks } from './subtask-order';

const subtasks = ['A', 'B', 'C', 'D'].map((id) => ({ id }));

describe('reorderSubtasks', () => {
  it.each<[string, string, string, string, string | null]>([
    ['A onto C moves down after C', 'A', 'C', 'BCAD', 'C'],
    ['D onto B moves up before B', 'D', 'B', 'ADBC', 'A'],
    ['C onto A goes first', 'C', 'A', 'CABD', null],
    ['B onto A goes first', 'B', 'A', 'BACD', null],
    ['C onto D goes last', 'C', 'D', 'ABDC', 'D'],
  ])('%s', (_name, active, over, order, previousId) => {
    const result = reorderSubtasks(subtasks, active, over);
    expect(result?.order.map((s) => s.id).join('')).toBe(order);
    expect(result?.previousId).toBe(previousId);
  });

  it.each<[string, string, string | null]>([
    ['no target', 'A', null],
    ['onto itself', 'A', 'A'],
    ['a target no longer in the copy', 'A', 'Z'],
    ['a dragged sub-task no longer in the copy', 'Z', 'A'],
  ])('does nothing for %s', (_name, active, over) => {
    expect(reorderSubtasks(subtasks, active, over)).toBeNull();
  });
});
