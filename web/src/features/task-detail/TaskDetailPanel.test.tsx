import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { list, resetStores, store, task } from '../main-layout/test-support';
import { TaskDetailPanel } from './TaskDetailPanel';

// No pause between simulated keys and clicks: these views are heavy to render
// on a loaded machine, and the pauses add nothing to what the tests check.
const user = userEvent.setup({ delay: null });

const renderPanel = (onClose = vi.fn()) => {
  render(<TaskDetailPanel onClose={onClose} />);
  return onClose;
};

const notesField = () => screen.getByPlaceholderText('Add description');
const dueField = () => document.getElementById('due-date-input') as HTMLInputElement;

describe('TaskDetailPanel', () => {
  let spies: ReturnType<typeof resetStores>;
  beforeEach(() => {
    spies = resetStores({
      taskLists: [list('work', 'Work'), list('home', 'Home')],
      tasks: {
        work: [
          task('t1', { title: 'Report', notes: 'Q1', due: '2025-03-12T00:00:00.000Z' }),
          task('s1', { title: 'Draft', parent: 't1' }),
          task('s2', { title: 'Review', parent: 't1', status: 'completed' }),
          task('t2', { title: 'Budget' }),
        ],
        home: [task('h1', { title: 'Dishes' })],
      },
      selectedListId: 'work',
      selectedTaskId: 't1',
    });
  });
  afterEach(() => vi.useRealTimers());

  it('loads the task\'s fields, its list and the date part of its due text', () => {
    renderPanel();
    expect(screen.getByDisplayValue('Report')).toBeInTheDocument();
    expect(notesField()).toHaveValue('Q1');
    expect(dueField()).toHaveValue('3/12/2025');
    expect(screen.getByRole('combobox')).toHaveValue('work');
    expect(screen.getAllByRole('checkbox').map((c) => c.getAttribute('aria-label'))).toEqual(['Draft', 'Review']);
  });

  it('shows the hint when the selected task is not found', () => {
    store().selectTask('gone');
    renderPanel();
    expect(screen.getByText('Select a task to view details')).toBeInTheDocument();
  });

  it('saves the title and then the notes, each 500 ms after its last change', () => {
    vi.useFakeTimers();
    renderPanel();
    fireEvent.input(screen.getByDisplayValue('Report'), { target: { value: 'Report v' } });
    fireEvent.input(screen.getByDisplayValue('Report v'), { target: { value: 'Report v2' } });
    act(() => vi.advanceTimersByTime(200));
    fireEvent.input(notesField(), { target: { value: 'Q2' } });
    act(() => vi.advanceTimersByTime(299));
    expect(spies.updateTask).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(spies.updateTask).toHaveBeenCalledExactlyOnceWith('work', 't1', { title: 'Report v2' });
    act(() => vi.advanceTimersByTime(200));
    expect(spies.updateTask).toHaveBeenLastCalledWith('work', 't1', { notes: 'Q2' });
    expect(spies.updateTask).toHaveBeenCalledTimes(2);
  });

  it('sends a pending save to the task that was edited when another one is selected', () => {
    vi.useFakeTimers();
    renderPanel();
    fireEvent.input(screen.getByDisplayValue('Report'), { target: { value: 'Renamed' } });
    act(() => store().selectTask('h1'));
    expect(spies.updateTask).toHaveBeenCalledExactlyOnceWith('work', 't1', { title: 'Renamed' });
    expect(screen.getByDisplayValue('Dishes')).toBeInTheDocument();
    fireEvent.input(screen.getByDisplayValue('Dishes'), { target: { value: 'Dishes!' } });
    act(() => vi.advanceTimersByTime(500));
    expect(spies.updateTask).toHaveBeenLastCalledWith('home', 'h1', { title: 'Dishes!' });
  });

  it.each([
    ['the next change of the field', (field: HTMLElement) => fireEvent.input(field, { target: { value: 'Q3 notes' } }), 'Q3 notes'],
    ['leaving the field', (field: HTMLElement) => fireEvent.blur(field), 'Q2 notes'],
  ])('says a text that Google did not take is not saved, keeps it, and sends it again with %s', async (_road, again, sent) => {
    vi.useFakeTimers();
    spies.updateTask.mockResolvedValueOnce(false);
    renderPanel();
    fireEvent.input(notesField(), { target: { value: 'Q2 notes' } });
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(screen.getByText('Not saved')).toBeInTheDocument();
    expect(notesField()).toHaveValue('Q2 notes');
    expect(notesField()).toHaveAccessibleDescription('Not saved');
    // The title field was saved all along.
    expect(screen.getByDisplayValue('Report')).not.toHaveAttribute('aria-invalid');

    again(notesField());
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(spies.updateTask).toHaveBeenLastCalledWith('work', 't1', { notes: sent });
    expect(spies.updateTask).toHaveBeenCalledTimes(2);
    expect(screen.queryByText('Not saved')).not.toBeInTheDocument();
    expect(notesField()).toHaveValue(sent);
  });

  it('keeps a text that Google did not take after another task was picked, and shows it again, not saved, with that task', async () => {
    vi.useFakeTimers();
    spies.updateTask.mockResolvedValueOnce(false);
    renderPanel();
    // Leaving a field whose text Google took sends nothing.
    fireEvent.blur(notesField());
    expect(spies.updateTask).not.toHaveBeenCalled();
    fireEvent.input(screen.getByDisplayValue('Report'), { target: { value: 'Renamed' } });
    act(() => store().selectTask('h1'));
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(spies.updateTask).toHaveBeenCalledExactlyOnceWith('work', 't1', { title: 'Renamed' });
    expect(screen.getByDisplayValue('Dishes')).not.toHaveAttribute('aria-invalid');
    expect(screen.queryByText('Not saved')).not.toBeInTheDocument();

    act(() => store().selectTask('t1'));
    const title = screen.getByDisplayValue('Renamed');
    expect(title).toHaveAccessibleDescription('Not saved');
    await act(async () => fireEvent.blur(title));
    expect(spies.updateTask).toHaveBeenLastCalledWith('work', 't1', { title: 'Renamed' });
    await vi.waitFor(() => expect(screen.queryByText('Not saved')).not.toBeInTheDocument());
    act(() => store().selectTask('h1'));
    act(() => store().selectTask('t1'));
    expect(screen.getByDisplayValue('Report')).toBeInTheDocument();
  });

  it('writes a typed date as midnight UTC and a cleared one as null', async () => {
    renderPanel();
    await user.clear(dueField());
    await user.type(dueField(), '4/1/2025{Enter}');
    expect(spies.updateTask).toHaveBeenLastCalledWith('work', 't1', { due: '2025-04-01T00:00:00.000Z' });
    await user.click(screen.getByRole('button', { name: '✕' }));
    expect(spies.updateTask).toHaveBeenLastCalledWith('work', 't1', { due: null });
    expect(dueField()).toHaveValue('');
    expect(dueField()).toHaveAttribute('placeholder', 'Add due date');
  });

  it('sets and clears the date in the calendar with the keys alone, and closes it on a pick', async () => {
    renderPanel();
    await user.click(dueField());
    await user.keyboard('{ArrowDown}');
    const calendar = await screen.findByRole('dialog');
    await waitFor(() => expect(within(calendar).getByRole('button', { name: /March 12/ })).toHaveFocus());
    await user.keyboard('{ArrowRight}{Enter}');
    expect(spies.updateTask).toHaveBeenLastCalledWith('work', 't1', { due: '2025-03-13T00:00:00.000Z' });
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(dueField()).toHaveFocus();

    // The picked day pressed again clears the date; Escape closes without a change.
    await user.keyboard('{ArrowDown}');
    await waitFor(() => expect(screen.getByRole('dialog').contains(document.activeElement)).toBe(true));
    await user.keyboard('{Enter}');
    expect(spies.updateTask).toHaveBeenLastCalledWith('work', 't1', { due: null });
    await user.keyboard('{ArrowDown}');
    await waitFor(() => expect(screen.getByRole('dialog').contains(document.activeElement)).toBe(true));
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(spies.updateTask).toHaveBeenCalledTimes(2);
  });

  it('moves the task to the list chosen in the drop-down', async () => {
    renderPanel();
    await user.selectOptions(screen.getByRole('combobox'), 'home');
    expect(spies.moveTaskToList).toHaveBeenCalledExactlyOnceWith('work', 't1', 'home');
  });

  it('adds, edits, completes and deletes sub-tasks of the task\'s list', async () => {
    renderPanel();
    const input = screen.getByPlaceholderText('Add subtask (Enter to save)');
    await user.type(input, '   {Enter}');
    expect(spies.addSubtask).not.toHaveBeenCalled();
    await user.clear(input);
    await user.type(input, ' Proofread {Enter}');
    expect(spies.addSubtask).toHaveBeenCalledWith('work', 't1', ' Proofread ');
    expect(input).toHaveValue('');

    await user.click(screen.getByText('Draft'));
    const edit = screen.getByDisplayValue('Draft');
    await user.clear(edit);
    await user.type(edit, '  {Enter}');
    expect(spies.updateSubtask).not.toHaveBeenCalled();
    await user.click(screen.getByText('Draft'));
    await user.type(screen.getByDisplayValue('Draft'), ' 2{Escape}');
    expect(spies.updateSubtask).not.toHaveBeenCalled();
    await user.click(screen.getByText('Draft'));
    await user.type(screen.getByDisplayValue('Draft'), ' 2 {Enter}');
    expect(spies.updateSubtask).toHaveBeenCalledExactlyOnceWith('work', 's1', 'Draft 2');

    await user.click(screen.getByRole('checkbox', { name: 'Review' }));
    expect(spies.toggleSubtaskComplete).toHaveBeenCalledWith('work', 's2');
    await user.click(screen.getByRole('button', { name: '✕ Review' }));
    expect(spies.deleteSubtask).toHaveBeenCalledWith('work', 's2');
  });

  it('works on the task\'s own list when it is a search result from another list', async () => {
    store().selectTask('h1');
    renderPanel();
    await user.type(dueField(), '2025-05-05{Enter}');
    expect(spies.updateTask).toHaveBeenCalledWith('home', 'h1', { due: '2025-05-05T00:00:00.000Z' });
    expect(screen.getByRole('combobox')).toHaveValue('home');
  });

  it('deletes without asking, then closes', async () => {
    const onClose = renderPanel();
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    expect(spies.deleteTask).toHaveBeenCalledWith('work', 't1');
    expect(onClose).toHaveBeenCalledOnce();
  });
});
