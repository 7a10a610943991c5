import { describe, expect, it } from 'vitest';
import { inListOrder, placeByPosition, topLevelTasks } from './task-store-positions';
import { ids, task } from './task-store-testing';

// Positions as Google writes them: twenty digits, compared as text.
const at = (n: number) => String(n).padStart(20, '0');
const top = (id: string, n: number) => task(id, { position: at(n) });
const sub = (id: string, parent: string, n: number) => task(id, { parent, position: at(n) });

describe('inListOrder', () => {
  it.each([
    ['a page in reverse order', [sub('b1', 'b', 0), top('c', 2), sub('a2', 'a', 1), top('b', 1), sub('a1', 'a', 0), top('a', 0)], ['a', 'a1', 'a2', 'b', 'b1', 'c']],
    ['positions compared as text, equal ones by id', [task('y', { position: '10' }), task('x', { position: '10' }), task('z', { position: '9' })], ['x', 'y', 'z']],
    ['a sub-task whose parent is not in the list, among the top-level tasks', [top('b', 2), sub('orphan', 'gone', 1), top('a', 0)], ['a', 'orphan', 'b']],
    ['tasks without a position after the others, in the order they came', [task('n2'), top('p', 5), task('n1')], ['p', 'n2', 'n1']],
    ['parents that name one another in a loop, kept', [task('l1', { parent: 'l2' }), task('l2', { parent: 'l1' }), top('a', 0)], ['a', 'l1', 'l2']],
  ])('puts %s in Google\'s order', (_case, tasks, expected) => {
    expect(ids(inListOrder(tasks))).toEqual(expected);
  });
});

describe('topLevelTasks', () => {
  it('counts a sub-task whose parent is not in the list (or is itself) as top-level', () => {
    const tasks = [top('a', 0), sub('a1', 'a', 0), sub('orphan', 'cleared', 0), sub('self', 'self', 1)];
    expect(ids(topLevelTasks(tasks))).toEqual(['a', 'orphan', 'self']);
  });
});

describe('placeByPosition', () => {
  // Google numbers the siblings afresh when it places a task among them, so
  // the store's positions of the others can be one behind.
  const entry = [top('a', 0), sub('a1', 'a', 0), sub('a2', 'a', 1), top('b', 1), top('c', 2)];

  it.each([
    ['a new first task whose position equals the former first one\'s', [top('new', 0)], 'first', ['new', 'a', 'a1', 'a2', 'b', 'c']],
    ['a task between two', [task('new', { position: `${at(1)}5` })], 'first', ['a', 'a1', 'a2', 'b', 'new', 'c']],
    ['a task after every other, last', [top('new', 3)], 'first', ['a', 'a1', 'a2', 'b', 'c', 'new']],
    ['a sub-task after its last sibling, last in the entry', [sub('new', 'a', 2)], 'last', ['a', 'a1', 'a2', 'b', 'c', 'new']],
    ['a sub-task before a sibling', [sub('new', 'a', 1)], 'last', ['a', 'a1', 'new', 'a2', 'b', 'c']],
    ['a task with its sub-tasks, in place of an older copy', [top('b', 0), sub('b1', 'b', 0)], 'last', ['b', 'b1', 'a', 'a1', 'a2', 'c']],
    ['a task without a position, first', [task('new')], 'first', ['new', 'a', 'a1', 'a2', 'b', 'c']],
    ['a task without a position, last', [task('new')], 'last', ['a', 'a1', 'a2', 'b', 'c', 'new']],
  ] as const)('places %s', (_case, placed, fallback, expected) => {
    expect(ids(placeByPosition(entry, placed, fallback))).toEqual(expected);
    expect(ids(entry)).toEqual(['a', 'a1', 'a2', 'b', 'c']);
  });
});
