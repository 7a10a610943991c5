import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { DragContext, list, resetStores, store, task } from '../main-layout/test-support';
import { TaskPane } from './TaskPane';
import { formatDueDate } from '@/lib/dates';
import { useTaskStore } from '@/stores/task-store';

import type { TaskState } from '@/stores/task-store-types';

// No pause between simulated keys and clicks: these views are heavy to render
// on a loaded machine, and the pauses add nothing to what the tests check.
const user = userEvent.setup({ delay: null });

const renderPane = (onTaskSelected = vi.fn()) => {
  render(
    <DragContext>
      <TaskPane onTaskSelected={onTaskSelected} />
    </DragContext>,
  );
  return onTaskSelected;
};

const heading = () => screen.getByRole('heading', { level: 1 });
const rowOf = (title: string) => screen.getByText(title, { selector: 'div' }).closest<HTMLElement>('[data-task-id]')!;
const handles = () => screen.queryAllByRole('button', { name: /^⋮⋮/ }).map((b) => b.getAttribute('aria-label'));

const today = formatDueDate(new Date());
const yesterday = formatDueDate(new Date(Date.now() - 86_400_000));

describe('TaskPane', () => {
  let spies: ReturnType<typeof resetStores>;
  beforeEach(() => {
    spies = resetStores({
      taskLists: [list('work', 'Work'), list('home', 'Home')],
      tasks: {
        work: [
          task('w1', { title: 'Write report', due: yesterday, notes: 'quarterly' }),
          task('w2', { title: 'Plan trip' }),
          task('w2a', { title: 'Book hotel', parent: 'w2' }),
          task('w3', { title: 'Filed taxes', status: 'completed', due: yesterday }),
        ],
        home: [task('h1', { title: 'Water plants', due: today })],
      },
    });
  });
  afterEach(() => vi.restoreAllMocks());

  it.each<[string, () => void, string]>([
    ['the active filter', () => {}, 'Today'],
    ['the selected list', () => store().selectList('work'), 'Work'],
    ['the search text in quotes, blanks included', () => store().setSearchQuery(' '), 'Search: " "'],
    ['the product name when the selected list is gone', () => store().selectList('gone'), 'Zorvik'],
  ])('titles the pane with %s', (_name, arrange, expected) => {
    arrange();
    renderPane();
    expect(heading()).toHaveTextContent(expected);
  });

  it('gives only open top-level rows of a list in custom order a handle that selects on a click, none in date order', async () => {
    store().selectList('work');
    const onTaskSelected = renderPane();
    expect(handles()).toEqual(['⋮⋮ Write report', '⋮⋮ Plan trip']);
    expect(screen.getByText('Book hotel')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: '⋮⋮ Plan trip' }));
    expect(store().selectedTaskId).toBe('w2');
    expect(onTaskSelected).toHaveBeenCalled();
    await user.selectOptions(screen.getByRole('combobox'), 'date');
    expect(store().sortMode).toBe('date');
    expect(handles()).toEqual([]);
  });

  it('collapses a parent on the first click of ▶', async () => {
    store().selectList('work');
    renderPane();
    await user.click(screen.getByRole('button', { name: '▶' }));
    expect(store().expandedTasks).toEqual({ w2: false });
    expect(screen.queryByText('Book hotel')).not.toBeInTheDocument();
  });

  it('selects the row\'s list and then the task from a filter view, with list names shown', async () => {
    store().setActiveFilter('all');
    const onTaskSelected = renderPane();
    expect(handles()).toEqual([]);
    expect(within(rowOf('Water plants')).getByText('Home')).toBeInTheDocument();
    await user.click(rowOf('Water plants'));
    expect(store()).toMatchObject({ selectedListId: 'home', selectedTaskId: 'h1' });
    expect(onTaskSelected).toHaveBeenCalled();
  });

  it('selects a search result from another list without selecting its list', async () => {
    store().selectList('work');
    store().setSearchQuery('water');
    renderPane();
    expect(within(rowOf('Water plants')).queryByText('Home')).not.toBeInTheDocument();
    await user.click(rowOf('Water plants'));
    expect(store()).toMatchObject({ selectedListId: 'work', selectedTaskId: 'h1' });
  });

  it('completes with the circle without selecting, and shows completed tasks on request', async () => {
    store().selectList('work');
    renderPane();
    await user.click(screen.getByRole('checkbox', { name: 'Plan trip' }));
    expect(spies.toggleTaskComplete).toHaveBeenCalledWith('work', 'w2');
    expect(store().selectedTaskId).toBeNull();

    expect(screen.queryByText('Filed taxes')).not.toBeInTheDocument();
    await user.click(screen.getByText('Show completed'));
    expect(screen.getByText('Completed')).toBeInTheDocument();
    expect(screen.getByRole('checkbox', { name: 'Filed taxes' })).toHaveAttribute('aria-checked', 'true');
  });

  it('reds the tag of an overdue open task only', () => {
    store().selectList('work');
    renderPane();
    expect(within(rowOf('Write report')).getByTestId('due-tag')).toHaveTextContent('Overdue');
    expect(within(rowOf('Write report')).getByTestId('due-tag').className).toMatch(/text-danger/);
  });

  it('never reds the tag of a completed task', async () => {
    store().selectList('work');
    renderPane();
    await user.click(screen.getByText('Show completed'));
    expect(within(rowOf('Filed taxes')).getByTestId('due-tag').className).not.toMatch(/danger/);
  });

  it('adds a trimmed task on Enter and keeps the text when adding fails', async () => {
    store().selectList('work');
    renderPane();
    const input = screen.getByPlaceholderText('New task');
    await user.type(input, '  {Enter}');
    expect(spies.addTask).not.toHaveBeenCalled();
    await user.type(input, ' Call mum {Enter}');
    expect(spies.addTask).toHaveBeenCalledWith('work', { title: 'Call mum' });
    expect(input).toHaveValue('');

    spies.addTask.mockRejectedValueOnce(new Error('offline'));
    await user.type(input, 'Retry me{Enter}');
    expect(input).toHaveValue('Retry me');
  });

  it('offers no new task, rename or delete for a selected list that no longer exists', () => {
    store().selectList('gone');
    renderPane();
    expect(screen.queryByPlaceholderText('New task')).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '⋮' })).not.toBeInTheDocument();
  });

  it('renames with the trimmed text, and blanks or Escape change nothing', async () => {
    store().selectList('work');
    renderPane();
    const rename = async (text: string) => {
      await user.click(screen.getByRole('button', { name: '⋮' }));
      await user.click(screen.getByRole('menuitem', { name: /Rename/ }));
      const input = screen.getByRole('textbox', { name: 'Work' });
      expect(input).toHaveFocus();
      await user.clear(input);
      await user.type(input, text);
    };
    await rename('   {Enter}');
    expect(spies.updateTaskList).not.toHaveBeenCalled();
    expect(heading()).toHaveTextContent('Work');
    await rename('Job{Escape}');
    expect(spies.updateTaskList).not.toHaveBeenCalled();
    await rename(' Job {Enter}');
    expect(spies.updateTaskList).toHaveBeenCalledExactlyOnceWith('work', 'Job');
  });

  it('deletes the list after the dialog and leaves the pane on "today"', async () => {
    store().selectList('work');
    renderPane();
    await user.click(screen.getByRole('button', { name: '⋮' }));
    await user.click(screen.getByRole('menuitem', { name: /Delete/ }));
    const dialog = screen.getByRole('alertdialog');
    expect(dialog).toHaveTextContent('Are you sure you want to delete "Work"? This action cannot be undone.');
    await user.click(within(dialog).getByRole('button', { name: 'Delete' }));
    expect(spies.deleteTaskList).toHaveBeenCalledWith('work');
    expect(screen.queryByRole('alertdialog')).not.toBeInTheDocument();
    expect(store()).toMatchObject({ activeFilter: 'today', selectedListId: null });
    expect(heading()).toHaveTextContent('Today');
  });

  it.each<[string, () => void, string]>([
    ['a list', () => store().selectList('empty'), 'Add a task to get started'],
    ['a filter', () => store().setActiveFilter('tomorrow'), 'No tasks match this filter'],
  ])('shows the empty state for %s', (_name, arrange, hint) => {
    useTaskStore.setState({ syncAnswered: true });
    store().setTasks('empty', []);
    arrange();
    renderPane();
    expect(screen.getByText('No tasks yet')).toBeInTheDocument();
    expect(screen.getByText(hint)).toBeInTheDocument();
  });

  it.each<[string, Partial<TaskState>, string]>([
    ['before the first sync has answered', {}, 'Loading...'],
    ['once it has answered', { syncAnswered: true }, 'No tasks yet'],
    ['when it failed', { syncAnswered: true, error: 'Failed to sync with Google Tasks' }, 'No tasks yet'],
    ['with lists from the cache', { lastSyncTime: 1 }, 'No tasks yet'],
  ])('a window with nothing to show %s shows "%s"', (_name, state, shown) => {
    useTaskStore.setState({ taskLists: [], tasks: {}, ...state });
    renderPane();
    expect(screen.getByText(shown)).toBeInTheDocument();
    expect(screen.queryByText(shown === 'Loading...' ? 'No tasks yet' : 'Loading...')).not.toBeInTheDocument();
  });
});
