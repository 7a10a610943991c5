import { describe, expect, it } from 'vitest';

import { dueFieldValue, dueFromField, findPanelTask } from './panel-task';

describe('findPanelTask', () => {
  const tasks = { home: [{ id: 'x', at: 'home' }], work: [{ id: 'x', at: 'work' }, { id: 'y', at: 'work' }] };

  it.each<[string, string | null, string | null, string | null]>([
    ['prefers the selected list', 'work', 'x', 'work'],
    ['falls back to the first entry holding it (a search result)', 'home', 'y', 'work'],
    ['searches every entry in map order without a list', null, 'x', 'home'],
    ['finds nothing for an unknown task', 'work', 'z', null],
    ['finds nothing without a selection', 'work', null, null],
  ])('%s', (_name, listId, taskId, expected) => {
    expect(findPanelTask(tasks, listId, taskId)?.listId ?? null).toBe(expected);
  });
});

describe('due field', () => {
  it('shows the stored date and writes midnight UTC of the picked one', () => {
    expect(dueFieldValue('2025-03-12T00:00:00.000Z')).toBe('2025-03-12');
    expect(dueFieldValue(undefined)).toBe('');
    expect(dueFromField('2025-03-12')).toBe('2025-03-12T00:00:00.000Z');
  });
});
