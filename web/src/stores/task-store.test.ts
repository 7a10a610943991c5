import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useShallow } from 'zustand/react/shallow';
import { addDays } from '@/lib/dates';
import { useTaskStore } from './task-store';
import { dueIn, FIXED_NOW, ids, list, resetStore, store, task, useFixedClock } from './task-store-testing';

beforeEach(() => {
  useFixedClock();
  resetStore();
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  localStorage.clear();
});

// Two lists with a mix of open, completed, dated, undated and sub-tasks, plus
// an entry for a list that is no longer among the lists.
function seed() {
  resetStore({
    taskLists: [list('work'), list('home')],
    tasks: {
      work: [
        task('w-today', { title: 'Write xabcx report', due: dueIn(0) }),
        task('w-done', { title: 'abc done', status: 'completed', due: dueIn(0) }),
        task('w-sub', { title: 'abc sub-task', parent: 'w-today', due: dueIn(0) }),
        task('w-tomorrow', { due: dueIn(1), notes: 'Call about Abc' }),
        task('w-after', { due: dueIn(2) }),
        task('w-later', { due: dueIn(3) }),
      ],
      home: [
        task('h-past', { due: dueIn(-1) }),
        task('h-undated'),
        task('h-bad-date', { due: '2026-02-30T00:00:00.000Z' }),
      ],
      gone: [task('g-today', { due: dueIn(0) })],
    },
  });
}

describe('getFilteredTasks', () => {
  it.each([
    ['a selected list wins over the filter, completed tasks included', { selectedListId: 'work', activeFilter: 'today' as const }, ['w-today', 'w-done', 'w-tomorrow', 'w-after', 'w-later']],
    ['a blank search is no search', { selectedListId: 'home', searchQuery: '   ' }, ['h-past', 'h-undated', 'h-bad-date']],
    ['a search covers every list whatever is selected', { selectedListId: 'home', searchQuery: 'ABC' }, ['w-today', 'w-tomorrow']],
    ['the filter shows while no list is selected', { activeFilter: 'today' as const }, ['w-today', 'g-today']],
    ['nothing without list, filter or search', { activeFilter: null }, []],
    ['a selected list without an entry is empty', { selectedListId: 'new-list', activeFilter: 'all' as const }, []],
  ])('%s', (_label, state, expected) => {
    seed();
    store().selectTask(null);
    resetStore({ ...store(), ...state });
    expect(ids(store().getFilteredTasks())).toEqual(expected);
  });

  it.each([
    ['ABC', ['w-today', 'w-tomorrow']],
    [' abc', ['w-tomorrow']],
    ['abcx  ', []],
    ['abcx ', ['w-today']],
    ['ABOUT abc', ['w-tomorrow']],
    ['report', ['w-today']],
  ])('searches titles and notes for %j without trimming the needle', (query, expected) => {
    seed();
    store().setSearchQuery(query);
    expect(ids(store().getFilteredTasks())).toEqual(expected);
  });

  it('treats a missing title as empty text', () => {
    resetStore({ tasks: { l: [{ id: 'untitled', status: 'needsAction', notes: 'abc' } as never] } });
    store().setSearchQuery('abc');
    expect(ids(store().getFilteredTasks())).toEqual(['untitled']);
  });
});

describe('filters and counts', () => {
  it.each([
    ['today', ['w-today', 'g-today']],
    ['tomorrow', ['w-tomorrow']],
    ['afterTomorrow', ['w-after']],
    ['past', ['h-past']],
    ['all', ['w-today', 'w-tomorrow', 'w-after', 'w-later', 'h-past', 'h-undated', 'h-bad-date', 'g-today']],
  ] as const)('"%s" admits open top-level tasks only, from every entry', (filter, expected) => {
    seed();
    store().setActiveFilter(filter);
    expect(ids(store().getFilteredTasks())).toEqual(expected);
    expect(store().getFilterCount(filter)).toBe(expected.length);
  });

  it.each(['overdue', '', 'Today', 'constructor'])('counts 0 for the unknown filter %j', (filter) => {
    seed();
    expect(store().getFilterCount(filter)).toBe(0);
  });

  it('ignores selection and search when counting', () => {
    seed();
    resetStore({ ...store(), selectedListId: 'home', searchQuery: 'zzz' });
    expect(store().getFilterCount('today')).toBe(2);
  });

  it('moves a task due today into "past" on the next local day', () => {
    resetStore({ tasks: { l: [task('t', { due: dueIn(0) })] } });
    expect([store().getFilterCount('today'), store().getFilterCount('past')]).toEqual([1, 0]);
    vi.setSystemTime(addDays(FIXED_NOW, 1));
    expect([store().getFilterCount('today'), store().getFilterCount('past')]).toEqual([0, 1]);
  });
});

describe('a sub-task whose parent is not in its list', () => {
  // The parent was cleared or deleted elsewhere: the sub-task stands at the top level.
  function seedOrphans() {
    resetStore({
      tasks: {
        work: [
          task('parent', { title: 'Plan' }),
          task('child', { title: 'lost child', parent: 'parent', due: dueIn(0) }),
          task('orphan', { title: 'lost orphan', parent: 'cleared', due: dueIn(0) }),
          task('done-orphan', { title: 'lost done', parent: 'cleared', status: 'completed' }),
        ],
      },
    });
  }

  it.each([
    ['the selected list', { selectedListId: 'work' }, ['parent', 'orphan', 'done-orphan']],
    ['a filter', { activeFilter: 'today' as const }, ['orphan']],
    ['the search', { searchQuery: 'lost' }, ['orphan']],
  ])('shows in %s as a top-level task', (_where, state, expected) => {
    seedOrphans();
    resetStore({ ...store(), ...state });
    expect(ids(store().getFilteredTasks())).toEqual(expected);
  });

  it('counts as one top-level task', () => {
    seedOrphans();
    expect([store().getFilterCount('today'), store().getFilterCount('all')]).toEqual([1, 2]);
  });
});

describe('flat tasks and sub-tasks', () => {
  it('copies top-level tasks with their list id and leaves the stored ones alone', () => {
    seed();
    const flat = store().getAllTasksFlat();
    expect(flat.map((t) => `${t.listId}/${t.id}`)).toContain('gone/g-today');
    expect(flat.some((t) => t.id === 'w-sub')).toBe(false);
    expect(store().tasks.work[0]).not.toHaveProperty('listId');
    // The same stored task gives the same copy, so shallow-compared selectors settle.
    expect(store().getAllTasksFlat()).toEqual(flat);
    expect(store().getAllTasksFlat()[0]).toBe(flat[0]);
  });

  it('lets a view select query results with useShallow and follow changes', () => {
    seed();
    store().selectList('work');
    let renders = 0;
    const { result } = renderHook(() => {
      renders += 1;
      return useTaskStore(useShallow((state) => state.getFilteredTasks()));
    });
    expect(ids(result.current)).toEqual(['w-today', 'w-done', 'w-tomorrow', 'w-after', 'w-later']);
    act(() => store().setSearchQuery('   '));
    expect(renders).toBe(1);
    act(() => store().setTasks('work', [task('w-new')]));
    expect(ids(result.current)).toEqual(['w-new']);
  });

  it('answers a parent\'s sub-tasks in list order, completed ones included', () => {
    resetStore({
      tasks: {
        l: [task('p'), task('s2', { parent: 'p', status: 'completed' }), task('x', { parent: 'q' }), task('s1', { parent: 'p' })],
      },
    });
    expect(ids(store().getSubtasks('l', 'p'))).toEqual(['s2', 's1']);
    expect(store().getSubtasks('missing', 'p')).toEqual([]);
  });
});

describe('selection', () => {
  it('keeps list, filter and task selection consistent', () => {
    store().selectTask('t1');
    store().selectList('l1');
    expect([store().selectedListId, store().selectedTaskId, store().activeFilter]).toEqual(['l1', null, null]);
    store().selectTask('t2');
    store().setSearchQuery('  x ');
    expect([store().selectedListId, store().selectedTaskId, store().searchQuery]).toEqual(['l1', 't2', '  x ']);
    store().setActiveFilter('past');
    expect([store().selectedListId, store().selectedTaskId, store().activeFilter]).toEqual([null, null, 'past']);
  });
});

describe('expansion', () => {
  it('collapses on the first toggle and expands on the second', () => {
    store().toggleTaskExpanded('p');
    expect(store().expandedTasks).toEqual({ p: false });
    store().toggleTaskExpanded('p');
    expect(store().expandedTasks).toEqual({ p: true });
  });

  it('marks new parents expanded and keeps every existing entry', () => {
    resetStore({
      tasks: { a: [task('p1'), task('s1', { parent: 'p1' })], b: [task('s2', { parent: 'p2' })] },
      expandedTasks: { p1: false, old: false },
    });
    store().initializeExpandedTasks();
    expect(store().expandedTasks).toEqual({ p1: false, old: false, p2: true });
  });
});

describe('reorderTaskLists', () => {
  it.each([
    ['A', 'C', 'BCAD'],
    ['D', 'B', 'ADBC'],
    ['B', 'B', 'ABCD'],
    ['X', 'B', 'ABCD'],
    ['A', 'X', 'ABCD'],
  ])('moving %s onto %s gives %s', (moved, target, expected) => {
    resetStore({ taskLists: ['A', 'B', 'C', 'D'].map((id) => list(id)) });
    store().reorderTaskLists(moved, target);
    expect(ids(store().taskLists).join('')).toBe(expected);
  });
});

describe('sort modes in local storage', () => {
  async function loadPage() {
    vi.resetModules();
    const module = await import('./task-store');
    return module.useTaskStore;
  }

  it.each([
    [{}, 'custom', 'custom'],
    [{ sortMode: 'date', listSortMode: 'alphabetical' }, 'date', 'alphabetical'],
    [{ sortMode: 'alphabetical', listSortMode: 'date' }, 'custom', 'custom'],
  ])('reads %j once at page load', async (stored, sortMode, listSortMode) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
    const page = await loadPage();
    expect([page.getState().sortMode, page.getState().listSortMode]).toEqual([sortMode, listSortMode]);
  });

  it('falls back to "custom" when storage cannot be read and ignores failing writes', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    const page = await loadPage();
    expect(page.getState().sortMode).toBe('custom');
    page.getState().setSortMode('date');
    expect(page.getState().sortMode).toBe('date');
  });

  it('writes choices but resets to the modes read at page load', async () => {
    localStorage.setItem('listSortMode', 'alphabetical');
    const page = await loadPage();
    page.getState().setSortMode('date');
    page.getState().setListSortMode('custom');
    expect([localStorage.getItem('sortMode'), localStorage.getItem('listSortMode')]).toEqual(['date', 'custom']);
    page.getState().reset();
    expect([page.getState().sortMode, page.getState().listSortMode]).toEqual(['custom', 'alphabetical']);
    expect(localStorage.getItem('sortMode')).toBe('date');
  });
});
