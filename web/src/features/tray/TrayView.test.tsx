import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { traySections } from './tray-sections';
import { TrayView } from './TrayView';
import { installFakeApi, removeFakeApi, SIGNED_IN, SIGNED_OUT } from '@/app/app-testing';
import { list, resetStores, task } from '@/features/main-layout/test-support';
import { addDays, formatDueDate } from '@/lib/dates';
import { useTaskStore } from '@/stores/task-store';

import type { FakeApi } from '@/app/app-testing';
import type { Task } from '@/lib/google-tasks';

const now = new Date();
const today = formatDueDate(now);
const yesterday = formatDueDate(addDays(now, -1));
const tomorrow = formatDueDate(addDays(now, 1));

const many = (prefix: string, count: number, due: string) =>
  Array.from({ length: count }, (_, i) => task(`${prefix}${i + 1}`, { due }));

const rowTitles = (section: HTMLElement) =>
  within(section).queryAllByRole('button').filter((b) => b.hasAttribute('data-task-id')).map((b) => b.textContent);

async function renderReady() {
  render(<TrayView />);
  return screen.findByRole('heading', { level: 1, name: 'Today' });
}

describe('traySections', () => {
  it('takes the first five overdue and eight due today, lists in map order, sub-tasks included', () => {
    const tasks: Record<string, Task[]> = {
      a: [...many('late', 4, yesterday), ...many('now', 5, today), task('done', { due: today, status: 'completed' })],
      b: [
        task('undated'),
        task('later', { due: tomorrow }),
        task('child', { due: today, parent: 'later' }),
        ...many('lateB', 2, yesterday),
        ...many('nowB', 3, today),
      ],
    };
    const { overdue, today: due } = traySections(tasks, now);
    expect(overdue.map((e) => `${e.listId}:${e.task.id}`)).toEqual(['a:late1', 'a:late2', 'a:late3', 'a:late4', 'b:lateB1']);
    expect(due.map((e) => e.task.id)).toEqual(['now1', 'now2', 'now3', 'now4', 'now5', 'child', 'nowB1', 'nowB2']);
  });
});

describe('TrayView', () => {
  let api: FakeApi;
  let spies: ReturnType<typeof resetStores>;
  beforeEach(() => {
    api = installFakeApi({ auth: SIGNED_IN });
    spies = resetStores({
      taskLists: [list('work'), list('home')],
      tasks: {
        work: [task('Write report', { due: yesterday }), task('Call Bob', { due: today })],
        home: [task('Water plants', { due: today, parent: 'x' }), task('Someday')],
      },
    });
  });
  afterEach(() => {
    removeFakeApi();
    vi.restoreAllMocks();
  });

  it('shows a spinner until its start-up ends, then both sections with their headings', async () => {
    render(<TrayView />);
    expect(screen.getByRole('status')).toBeInTheDocument();
    const overdue = (await screen.findByRole('heading', { name: 'Overdue' })).closest('section')!;
    expect(rowTitles(overdue)).toEqual(['Write report']);
    const todays = screen.getByRole('heading', { level: 2, name: 'Today' }).closest('section')!;
    expect(rowTitles(todays)).toEqual(['Call Bob', 'Water plants']);
    expect(screen.queryByText('Someday')).not.toBeInTheDocument();
  });

  it('gives the today section no heading and an empty state when nothing is overdue or due', async () => {
    resetStores({ taskLists: [list('work')], tasks: { work: [task('Someday')] } });
    await renderReady();
    expect(screen.queryByRole('heading', { level: 2 })).not.toBeInTheDocument();
    expect(screen.getByText('No tasks for today')).toBeInTheDocument();
    await userEvent.click(screen.getAllByRole('button', { name: 'Add a task' })[1]);
    expect(screen.getByPlaceholderText('Add a task for today...')).toHaveFocus();
  });

  it('completes a task with one click on its row, and Escape still hides the window after the row has gone', async () => {
    // Completing for real, so that the clicked row, which has the focus, leaves the page.
    spies.updateTask.mockImplementation(async () => {
      const { tasks } = useTaskStore.getState();
      useTaskStore.setState({ tasks: { ...tasks, home: tasks.home.filter((t) => t.id !== 'Water plants') } });
      return true;
    });
    const user = userEvent.setup({ delay: null });
    await renderReady();
    await user.click(screen.getByText('Water plants'));
    expect(spies.updateTask).toHaveBeenCalledWith('home', 'Water plants', { status: 'completed' });
    await waitFor(() => expect(screen.queryByText('Water plants')).not.toBeInTheDocument());
    await user.keyboard('{Escape}');
    expect(api.closeTrayWindow).toHaveBeenCalledTimes(1);
  });

  it('adds a trimmed title due today to the first list, then empties and closes the form', async () => {
    const user = userEvent.setup({ delay: null });
    await renderReady();
    await user.click(screen.getByRole('button', { name: 'Add a task' }));
    const add = screen.getByRole('button', { name: 'Add' });
    expect(add).toBeDisabled();
    await user.type(screen.getByPlaceholderText('Add a task for today...'), '  Buy bread {Enter}');
    expect(spies.addTask).toHaveBeenCalledWith('work', { title: 'Buy bread', due: formatDueDate(new Date()) });
    await waitFor(() => expect(screen.queryByPlaceholderText('Add a task for today...')).not.toBeInTheDocument());
  });

  it('keeps the form and its text when the add fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    spies.addTask.mockRejectedValueOnce(new Error('offline'));
    const user = userEvent.setup({ delay: null });
    await renderReady();
    await user.click(screen.getByRole('button', { name: 'Add a task' }));
    await user.type(screen.getByPlaceholderText('Add a task for today...'), 'Buy bread');
    await user.click(screen.getByRole('button', { name: 'Add' }));
    await waitFor(() => expect(error).toHaveBeenCalledWith('Failed to add task:', expect.any(Error)));
    expect(screen.getByPlaceholderText('Add a task for today...')).toHaveValue('Buy bread');
  });

  it('closes the form on the first Escape and the window on the second', async () => {
    const user = userEvent.setup({ delay: null });
    await renderReady();
    // The outer area holds the focus, so Escape reaches it before any click.
    await waitFor(() => expect(document.querySelector('[data-view="TrayView"]')).toHaveFocus());
    await user.keyboard('{Escape}');
    expect(api.closeTrayWindow).toHaveBeenCalledTimes(1);
    await user.click(screen.getByRole('button', { name: 'Add a task' }));
    await user.type(screen.getByPlaceholderText('Add a task for today...'), 'Draft{Escape}');
    expect(screen.queryByPlaceholderText('Add a task for today...')).not.toBeInTheDocument();
    expect(api.closeTrayWindow).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(document.querySelector('[data-view="TrayView"]')).toHaveFocus());
    await user.keyboard('{Escape}');
    expect(api.closeTrayWindow).toHaveBeenCalledTimes(2);
    await user.click(screen.getByRole('button', { name: 'Add a task' }));
    expect(screen.getByPlaceholderText('Add a task for today...')).toHaveValue('');
  });

  it.each([
    ['while it starts', (fake: FakeApi) => vi.mocked(fake.auth.get).mockReturnValue(new Promise(() => {})), 'status'],
    ['on the signed-out panel', (fake: FakeApi) => vi.mocked(fake.auth.get).mockResolvedValue(SIGNED_OUT), 'button'],
  ] as const)('hides the window on Escape %s', async (_label, arrange, shownRole) => {
    arrange(api);
    const user = userEvent.setup({ delay: null });
    render(<TrayView />);
    await screen.findByRole(shownRole);
    await waitFor(() => expect(document.querySelector('[data-view="TrayView"]')).toHaveFocus());
    await user.keyboard('{Escape}');
    expect(api.closeTrayWindow).toHaveBeenCalledTimes(1);
  });

  it('opens the main window and hides itself without waiting for the first answer', async () => {
    vi.mocked(api.openMainWindow).mockImplementation(() => new Promise(() => {}));
    await renderReady();
    for (const button of screen.getAllByRole('button', { name: 'View all tasks' })) await userEvent.click(button);
    expect(api.openMainWindow).toHaveBeenCalledTimes(2);
    expect(api.closeTrayWindow).toHaveBeenCalledTimes(2);
  });

  it('shows only the signed-out panel without a sign-in, whose button opens the main window', async () => {
    installFakeApi();
    render(<TrayView />);
    await userEvent.click(await screen.findByRole('button', { name: 'Sign In' }));
    expect(screen.getByText('Not signed in')).toBeInTheDocument();
    expect(screen.queryByText('Call Bob')).not.toBeInTheDocument();
    expect(window.api!.openMainWindow).toHaveBeenCalled();
  });
});
