import { describe, expect, it } from 'vitest';
import { orderTaskLists, orderTasks } from './task-store-order';
import { ids, list, task } from './task-store-testing';

const due = (date: string) => `${date}T00:00:00.000Z`;

describe('orderTasks', () => {
  it('puts earlier due dates first and undated tasks last, keeping ties in custom order', () => {
    const tasks = [
      task('undated-1'),
      task('mar-5', { due: due('2026-03-05') }),
      task('undated-2'),
      task('mar-1', { due: due('2026-03-01') }),
      task('mar-1-again', { due: due('2026-03-01') }),
      task('empty-due', { due: '' }),
    ];
    expect(ids(orderTasks(tasks, 'date'))).toEqual(['mar-1', 'mar-1-again', 'mar-5', 'undated-1', 'undated-2', 'empty-due']);
    expect(ids(tasks)[0]).toBe('undated-1');
    expect(orderTasks(tasks, 'custom')).toEqual(tasks);
    expect(orderTasks(tasks, 'custom')).not.toBe(tasks);
  });
});

describe('orderTaskLists', () => {
  it('sorts a copy by title in the user\'s locale, stable for equal titles', () => {
    const lists = [list('1', 'beta'), list('2', 'Alpha'), list('3', 'beta'), list('4', 'alpha'), list('5', 'Gamma')];
    const sorted = orderTaskLists(lists, 'alphabetical');
    expect(sorted.map((l) => l.title)).toEqual(['alpha', 'Alpha', 'beta', 'beta', 'Gamma'].sort((a, b) => a.localeCompare(b)));
    expect(ids(sorted.filter((l) => l.title === 'beta'))).toEqual(['1', '3']);
    // Locale order, not code-point order, which would put every capital first.
    expect(sorted.at(-1)?.title).toBe('Gamma');
    expect(ids(lists)).toEqual(['1', '2', '3', '4', '5']);
    expect(ids(orderTaskLists(lists, 'custom'))).toEqual(['1', '2', '3', '4', '5']);
  });
});
