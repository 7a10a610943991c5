import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { DragContext, list, resetStores, store, task } from '../main-layout/test-support';
import { Sidebar } from './Sidebar';
import { resetApiForTests } from '@/lib/bridge';
import { useAuthStore } from '@/stores/auth-store';

import type { ZorvikApi } from '@/lib/bridge';

// No pause between simulated keys and clicks: these views are heavy to render
// on a loaded machine, and the pauses add nothing to what the tests check.
const user = userEvent.setup({ delay: null });

const renderSidebar = () =>
  render(
    <DragContext>
      <Sidebar />
    </DragContext>,
  );

const row = (name: string | RegExp) => screen.getByRole('button', { name });

describe('Sidebar', () => {
  let spies: ReturnType<typeof resetStores>;
  beforeEach(() => {
    spies = resetStores({
      taskLists: [list('work', 'Work'), list('home', 'Home'), list('errands', 'Errands')],
      tasks: {
        work: [task('p'), task('s1', { parent: 'p' }), task('s2', { parent: 'p' }), task('d', { status: 'completed' })],
        home: [],
      },
    });
  });

  it('counts open sub-tasks in the list row but only top-level tasks in "All"', () => {
    renderSidebar();
    expect(row(/^Work/)).toHaveTextContent('Work3');
    expect(row(/^All/)).toHaveTextContent('All1');
    expect(row(/^Errands/)).toHaveTextContent('Errands0');
  });

  it('shows "U" and "User" without a name, the initial and name with one', () => {
    const { unmount } = renderSidebar();
    expect(screen.getByText('U')).toBeInTheDocument();
    expect(screen.getByText('User')).toBeInTheDocument();
    unmount();
    useAuthStore.setState({ user: { email: 'a@b.c', name: 'Zoë', picture: null } });
    renderSidebar();
    expect(screen.getByText('Z')).toBeInTheDocument();
    expect(screen.getByText('Zoë')).toBeInTheDocument();
  });

  it('opens the preferences window from the gear and nothing else', async () => {
    const openPreferences = vi.fn(async () => {});
    window.api = { openPreferences } as unknown as ZorvikApi;
    resetApiForTests();
    renderSidebar();
    await user.click(screen.getByRole('button', { name: 'Preferences' }));
    expect(openPreferences).toHaveBeenCalledOnce();
    delete window.api;
    resetApiForTests();
  });

  it('highlights the active filter only while no list is selected, and switches between them', async () => {
    renderSidebar();
    expect(row(/^Today/)).toHaveAttribute('aria-current', 'true');
    await user.click(row(/^Home/));
    expect(store().selectedListId).toBe('home');
    expect(row(/^Today/)).not.toHaveAttribute('aria-current');
    expect(row(/^Home/)).toHaveAttribute('aria-current', 'true');
    await user.click(row(/^Past/));
    expect(store()).toMatchObject({ activeFilter: 'past', selectedListId: null });
  });

  it('keeps the highlight while searching and clears the search with ✕', async () => {
    renderSidebar();
    await user.type(screen.getByPlaceholderText('Search'), 'milk');
    expect(store().searchQuery).toBe('milk');
    expect(row(/^Today/)).toHaveAttribute('aria-current', 'true');
    await user.click(screen.getByRole('button', { name: '✕' }));
    expect(store().searchQuery).toBe('');
    expect(screen.queryByRole('button', { name: '✕' })).not.toBeInTheDocument();
  });

  it('orders lists from the menu, which also closes on a press outside', async () => {
    renderSidebar();
    const names = () =>
      screen.getAllByRole('button', { name: /^(Work|Home|Errands)/ }).map((b) => b.textContent?.replace(/\d+$/, ''));
    expect(names()).toEqual(['Work', 'Home', 'Errands']);
    await user.click(screen.getByRole('button', { name: /Sort By: Custom/ }));
    await user.click(within(screen.getByRole('menu')).getByRole('menuitemradio', { name: 'A-Z' }));
    expect(screen.queryByRole('menu')).not.toBeInTheDocument();
    expect(store().listSortMode).toBe('alphabetical');
    expect(names()).toEqual(['Errands', 'Home', 'Work']);

    await user.click(screen.getByRole('button', { name: /Sort By: A-Z/ }));
    expect(screen.getByRole('menuitemradio', { name: /A-Z/ })).toHaveAttribute('aria-checked', 'true');
    expect(screen.getByRole('menuitemradio', { name: /A-Z/ })).toHaveTextContent('✓A-Z');
    await user.click(screen.getByText('User'));
    expect(screen.queryByRole('menu')).not.toBeInTheDocument();
  });

  it('creates a list from a trimmed name and ignores a blank one', async () => {
    renderSidebar();
    await user.click(screen.getByRole('button', { name: /Create new list/ }));
    const input = screen.getByPlaceholderText('List name');
    expect(input).toHaveFocus();
    await user.type(input, '   {Enter}');
    expect(spies.addTaskList).not.toHaveBeenCalled();
    expect(input).toBeInTheDocument();
    await user.type(input, ' Garden {Enter}');
    expect(spies.addTaskList).toHaveBeenCalledExactlyOnceWith('Garden');
    expect(await screen.findByRole('button', { name: /Create new list/ })).toBeInTheDocument();
  });
});
