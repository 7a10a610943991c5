import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it } from 'vitest';

import { MainLayout } from './MainLayout';
import { list, resetStores, store, task } from './test-support';
import { useTaskStore } from '@/stores/task-store';

// No pause between simulated keys and clicks: these views are heavy to render
// on a loaded machine, and the pauses add nothing to what the tests check.
const user = userEvent.setup({ delay: null });

describe('MainLayout', () => {
  let spies: ReturnType<typeof resetStores>;
  beforeEach(() => {
    spies = resetStores({
      taskLists: [list('work', 'Work'), list('home', 'Home')],
      tasks: { work: [task('w1', { title: 'Write report' })], home: [] },
      selectedListId: 'work',
    });
  });

  it('loads the selected list at start and on every change of list', async () => {
    render(<MainLayout />);
    expect(spies.fetchTasks).toHaveBeenCalledExactlyOnceWith('work');
    await user.click(screen.getByRole('button', { name: /^Home/ }));
    expect(spies.fetchTasks).toHaveBeenLastCalledWith('home');
    await user.click(screen.getByRole('button', { name: /^Today/ }));
    expect(spies.fetchTasks).toHaveBeenCalledTimes(2);
  });

  it('closes the detail panel with its button and reopens it on a click of the same task', async () => {
    render(<MainLayout />);
    const panelOpen = () => screen.queryByPlaceholderText('Add description') !== null;
    expect(panelOpen()).toBe(false);
    await user.click(screen.getByText('Write report'));
    expect(panelOpen()).toBe(true);
    await user.click(screen.getByRole('button', { name: '›' }));
    expect(panelOpen()).toBe(false);
    expect(store().selectedTaskId).toBe('w1');
    await user.click(screen.getByText('Write report'));
    expect(panelOpen()).toBe(true);
  });

  it('shows "Syncing..." only while a full sync runs', () => {
    render(<MainLayout />);
    expect(screen.queryByText('Syncing...')).not.toBeInTheDocument();
    act(() => useTaskStore.setState({ isSyncing: true }));
    expect(screen.getByText('Syncing...')).toBeInTheDocument();
    act(() => useTaskStore.setState({ isSyncing: false }));
    expect(screen.queryByText('Syncing...')).not.toBeInTheDocument();
  });
});
