import { describe, expect, it } from 'vitest';

import { completedTasks, paneRows, paneTitle } from './pane-rules';

import type { PaneInput } from './pane-rules';

interface T {
  id: string;
  status: string;
  parent?: string;
  due?: string;
}

const open = (id: string, extra: Partial<T> = {}): T => ({ id, status: 'needsAction', ...extra });
const done = (id: string, extra: Partial<T> = {}): T => ({ id, status: 'completed', ...extra });

const work: T[] = [
  open('late', { due: '2025-03-05' }),
  open('parent'),
  open('s1', { parent: 'parent', due: '2025-03-09' }),
  done('s2', { parent: 'parent' }),
  open('s3', { parent: 'parent', due: '2025-03-01' }),
  done('old'),
  open('early', { due: '2025-03-01' }),
];

const byDue = (tasks: T[]) =>
  [...tasks].sort((a, b) => (a.due ?? '9999').localeCompare(b.due ?? '9999'));

function input(overrides: Partial<PaneInput<T>>): PaneInput<T> {
  return {
    searchQuery: '',
    selectedListId: 'work',
    filteredTasks: [],
    listTasks: work,
    subtasksOf: (parentId) => work.filter((task) => task.parent === parentId),
    expandedTasks: {},
    order: (tasks) => tasks,
    ...overrides,
  };
}

const shape = (rows: ReturnType<typeof paneRows<T>>) =>
  rows.map((row) => `${row.task.id}@${row.listId}:${row.depth}${row.hasSubtasks ? (row.isExpanded ? '+v' : '+') : ''}`);

describe('pane rows', () => {
  const flat = [
    { ...open('a'), listId: 'work' },
    { ...done('b'), listId: 'work' },
    { ...open('c'), listId: 'home' },
  ];

  it.each<[string, Partial<PaneInput<T>>, string[]]>([
    ['a list in custom order, sub-tasks expanded by default',
      {}, ['late@work:0', 'parent@work:0+v', 's1@work:1', 's3@work:1', 'early@work:0']],
    ['a list in date order sorts parents and sub-tasks',
      { order: byDue }, ['early@work:0', 'late@work:0', 'parent@work:0+v', 's3@work:1', 's1@work:1']],
    ['a collapsed parent hides its sub-tasks',
      { expandedTasks: { parent: false } }, ['late@work:0', 'parent@work:0+', 'early@work:0']],
    ['search shows every result flat, completed ones and other lists too',
      { searchQuery: 'x', filteredTasks: flat }, ['a@work:0', 'b@work:0', 'c@home:0']],
    ['a single blank is a search',
      { searchQuery: ' ', filteredTasks: flat }, ['a@work:0', 'b@work:0', 'c@home:0']],
    ['the filter view shows open results without sub-tasks',
      { selectedListId: null, filteredTasks: flat }, ['a@work:0', 'c@home:0']],
  ])('%s', (_name, overrides, expected) => {
    expect(shape(paneRows(input(overrides)))).toEqual(expected);
  });

  it('treats a parent whose sub-tasks are all completed as having none', () => {
    const listTasks = [open('p'), done('q', { parent: 'p' })];
    const rows = paneRows(input({ listTasks, subtasksOf: (id) => listTasks.filter((t) => t.parent === id) }));
    expect(shape(rows)).toEqual(['p@work:0']);
  });

  it('shows a sub-task whose parent is not in the list as a top-level row', () => {
    const listTasks = [open('p'), open('orphan', { parent: 'cleared' }), done('done-orphan', { parent: 'cleared' })];
    const rows = paneRows(input({ listTasks, subtasksOf: (id) => listTasks.filter((t) => t.parent === id) }));
    expect(shape(rows)).toEqual(['p@work:0', 'orphan@work:0']);
    expect(completedTasks('work', listTasks).map((task) => task.id)).toEqual(['done-orphan']);
  });

  it('lists completed top-level tasks of the selected list only', () => {
    expect(completedTasks('work', work).map((task) => task.id)).toEqual(['old']);
    expect(completedTasks(null, work)).toEqual([]);
  });
});

describe('pane title', () => {
  it.each<[string, string, { title?: string } | undefined, string | null, ReturnType<typeof paneTitle>]>([
    ['search wins, blanks included', ' ', { title: 'Work' }, 'today', { kind: 'search', query: ' ' }],
    ['the selected list', '', { title: 'Work' }, null, { kind: 'list', title: 'Work' }],
    ['the active filter', '', undefined, 'past', { kind: 'filter', filter: 'past' }],
    ['a vanished list without a filter', '', undefined, null, { kind: 'none' }],
  ])('%s', (_name, query, list, filter, expected) => {
    expect(paneTitle(query, list, filter)).toEqual(expected);
  });
});
