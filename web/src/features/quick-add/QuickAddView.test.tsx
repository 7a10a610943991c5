import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { chipDueDate } from './quick-add-dates';
import { QuickAddView } from './QuickAddView';
import { installFakeApi, removeFakeApi } from '@/app/app-testing';
import { list, resetStores, store } from '@/features/main-layout/test-support';
import { formatDueDate } from '@/lib/dates';

import type { FakeApi } from '@/app/app-testing';

const titleField = () => screen.getByPlaceholderText('What needs to be done?');
const dateField = () => screen.getByRole('textbox', { name: 'Add due date' });
const chip = (name: string) => screen.getByRole('button', { name });
const addButton = () => screen.getByRole('button', { name: 'Add Task' });

async function renderReady() {
  const view = render(<QuickAddView />);
  await waitFor(() => expect(view.container.querySelector('[data-ready]')).not.toBeNull());
  return view;
}

describe('chipDueDate', () => {
  afterEach(() => vi.useRealTimers());

  // The local clock, not UTC, decides the date: the make target runs this file
  // east and west of UTC as well.
  it.each([
    [new Date(2026, 11, 31, 23, 30), ['2026-12-31', '2027-01-01', '2027-01-07']],
    [new Date(2026, 11, 31, 0, 15), ['2026-12-31', '2027-01-01', '2027-01-07']],
    [new Date(2026, 11, 28, 12, 0), ['2026-12-28', '2026-12-29', '2027-01-04']],
    [new Date(2028, 1, 28, 22, 0), ['2028-02-28', '2028-02-29', '2028-03-06']],
  ])('gives the local calendar dates at %s', (now, dates) => {
    const due = (['today', 'tomorrow', 'nextWeek'] as const).map((c) => chipDueDate(c, now));
    expect(due).toEqual(dates.map((date) => `${date}T00:00:00.000Z`));
  });
});

describe('QuickAddView', () => {
  let api: FakeApi;
  let spies: ReturnType<typeof resetStores>;
  beforeEach(() => {
    api = installFakeApi();
    spies = resetStores({ taskLists: [list('work', 'Work'), list('home', 'Home')] });
  });
  afterEach(() => {
    removeFakeApi();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('starts with the title focused and the first list shown', async () => {
    await renderReady();
    expect(titleField()).toHaveFocus();
    expect(screen.getByRole('combobox')).toHaveValue('work');
    expect(addButton()).toBeDisabled();
  });

  it.each<[string, (user: ReturnType<typeof userEvent.setup>) => Promise<void>, string | undefined]>([
    ['no date', async () => {}, undefined],
    ['a chip clicked twice: no date', async (user) => {
      await user.click(chip('Today'));
      await user.click(chip('Today'));
    }, undefined],
    ['Tomorrow after Today: tomorrow', async (user) => {
      await user.click(chip('Today'));
      await user.click(chip('Tomorrow'));
    }, '2026-03-11T00:00:00.000Z'],
    ['a typed date', async (user) => {
      await user.type(dateField(), '7/4/2026{Enter}');
      expect(dateField()).toHaveValue('7/4/2026');
    }, '2026-07-04T00:00:00.000Z'],
    ['a day picked in the calendar with the keys', async (user) => {
      await user.click(chip('Tomorrow'));
      expect(dateField()).toHaveValue('');
      await user.type(dateField(), '{ArrowDown}');
      const calendar = await screen.findByRole('dialog');
      await waitFor(() => expect(calendar.contains(document.activeElement)).toBe(true));
      await user.keyboard('{ArrowRight}{ArrowDown}{Enter}');
      expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
      expect(dateField()).toHaveFocus();
      expect(dateField()).toHaveValue('3/18/2026');
    }, '2026-03-18T00:00:00.000Z'],
    ['a chip after a picked date: the chip\'s date', async (user) => {
      await user.type(dateField(), '2026-07-04{Enter}');
      await user.click(chip('Next Week'));
      expect(dateField()).toHaveValue('');
    }, '2026-03-17T00:00:00.000Z'],
    ['a cleared date field: no date', async (user) => {
      await user.type(dateField(), '2026-07-04{Enter}');
      expect(dateField()).toHaveValue('7/4/2026');
      await user.clear(dateField());
      await user.type(dateField(), '{Enter}');
    }, undefined],
  ])('adds the trimmed title with %s', async (_name, arrange, due) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 10, 23, 30));
    const user = userEvent.setup({ delay: null });
    await renderReady();
    await user.type(titleField(), '  Call the bank  ');
    await arrange(user);
    await user.click(addButton());
    expect(spies.addTask).toHaveBeenCalledWith('work', due ? { title: 'Call the bank', due } : { title: 'Call the bank' });
  });

  it('keeps the date a chip had when it was clicked, even after midnight', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 10, 23, 59));
    const user = userEvent.setup({ delay: null });
    await renderReady();
    await user.click(chip('Today'));
    vi.setSystemTime(new Date(2026, 2, 11, 0, 5));
    await user.type(titleField(), 'Late{Enter}');
    expect(spies.addTask).toHaveBeenCalledWith('work', { title: 'Late', due: '2026-03-10T00:00:00.000Z' });
  });

  it('adds nothing for a blank title, and nothing without any list', async () => {
    const user = userEvent.setup({ delay: null });
    await renderReady();
    await user.type(titleField(), '   {Enter}');
    expect(addButton()).toBeDisabled();
    act(() => store().setTaskLists([]));
    await user.type(titleField(), 'Real title{Enter}');
    expect(spies.addTask).not.toHaveBeenCalled();
    expect(api.closeQuickAdd).not.toHaveBeenCalled();
  });

  it('falls back to the first list when the chosen one is gone after a sync', async () => {
    const user = userEvent.setup({ delay: null });
    await renderReady();
    await user.selectOptions(screen.getByRole('combobox'), 'home');
    act(() => store().setTaskLists([list('work', 'Work'), list('errands', 'Errands')]));
    expect(screen.getByRole('combobox')).toHaveValue('work');
    await user.type(titleField(), 'Stamps{Enter}');
    expect(spies.addTask).toHaveBeenCalledWith('work', { title: 'Stamps' });
  });

  it('ignores an add before its start-up has finished', async () => {
    let finish!: () => void;
    vi.mocked(api.cache.get).mockImplementation(
      () => new Promise((resolve) => (finish = () => resolve({ taskLists: [], tasks: {}, lastSync: 0 }))),
    );
    const user = userEvent.setup({ delay: null });
    const { container } = render(<QuickAddView />);
    await user.type(titleField(), 'Too early{Enter}');
    expect(spies.addTask).not.toHaveBeenCalled();
    await waitFor(() => expect(api.cache.get).toHaveBeenCalled());
    finish();
    await waitFor(() => expect(container.querySelector('[data-ready]')).not.toBeNull());
    await user.keyboard('{Enter}');
    expect(spies.addTask).toHaveBeenCalledWith('work', { title: 'Too early' });
  });

  it('adds on Enter from a chip or the list drop-down, never on Shift+Enter', async () => {
    const user = userEvent.setup({ delay: null });
    await renderReady();
    await user.type(titleField(), 'Groceries');
    await user.selectOptions(screen.getByRole('combobox'), 'home');
    await user.keyboard('{Shift>}{Enter}{/Shift}');
    expect(spies.addTask).not.toHaveBeenCalled();
    chip('Tomorrow').focus();
    await user.keyboard('{Meta>}{Enter}{/Meta}');
    expect(spies.addTask).toHaveBeenCalledTimes(1);
    expect(spies.addTask).toHaveBeenLastCalledWith('home', expect.objectContaining({ title: 'Groceries' }));
  });

  it.each([
    ['Escape hides the window', '{Escape}', 0, 1],
    ['Enter adds', '{Enter}', 1, 1],
    ['Control+Enter adds', '{Control>}{Enter}{/Control}', 1, 1],
    ['Shift+Enter does nothing', '{Shift>}{Enter}{/Shift}', 0, 0],
  ])('with the focus on no control, %s', async (_name, keys, adds, closes) => {
    const user = userEvent.setup({ delay: null });
    await renderReady();
    await user.type(titleField(), 'Sweep the porch');
    titleField().blur();
    expect(document.activeElement).toBe(document.body);
    await user.keyboard(keys);
    await waitFor(() => expect(api.closeQuickAdd).toHaveBeenCalledTimes(closes));
    expect(spies.addTask).toHaveBeenCalledTimes(adds);
  });

  const showAgain = (visibility: 'hidden' | 'visible') => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
  };

  it.each([
    ['no control', () => titleField().blur()],
    ['a chip', () => chip('Today').focus()],
    ['Cancel', () => screen.getByRole('button', { name: 'Cancel' }).focus()],
    ['the list drop-down', () => screen.getByRole('combobox').focus()],
  ])('a window shown again with the focus on %s gives it to the title', async (_name, arrange) => {
    await renderReady();
    try {
      arrange();
      showAgain('hidden');
      expect(titleField()).not.toHaveFocus();
      showAgain('visible');
      expect(titleField()).toHaveFocus();
    } finally {
      showAgain('visible');
    }
  });

  it('leaves the focus where it is when the shown window only gets the keyboard back', async () => {
    await renderReady();
    chip('Today').focus();
    act(() => void window.dispatchEvent(new FocusEvent('focus')));
    expect(chip('Today')).toHaveFocus();
  });

  it('clears title and date after a successful add but keeps the chosen list', async () => {
    const user = userEvent.setup({ delay: null });
    await renderReady();
    await user.selectOptions(screen.getByRole('combobox'), 'home');
    await user.click(chip('Today'));
    await user.type(titleField(), 'Water plants');
    await user.click(screen.getByRole('combobox'));
    await user.keyboard('{Enter}');
    expect(spies.addTask).toHaveBeenCalledWith('home', { title: 'Water plants', due: formatDueDate(new Date()) });
    await waitFor(() => expect(api.closeQuickAdd).toHaveBeenCalledTimes(1));
    expect(titleField()).toHaveValue('');
    expect(chip('Today')).toHaveAttribute('aria-pressed', 'false');
    expect(screen.getByRole('combobox')).toHaveValue('home');
  });

  it('keeps everything and the window open when the add fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    spies.addTask.mockRejectedValueOnce(new Error('offline'));
    const user = userEvent.setup({ delay: null });
    await renderReady();
    await user.click(chip('Tomorrow'));
    await user.type(titleField(), 'Pay rent{Enter}');
    await waitFor(() => expect(error).toHaveBeenCalledWith('Failed to add task:', expect.any(Error)));
    expect(titleField()).toHaveValue('Pay rent');
    expect(chip('Tomorrow')).toHaveAttribute('aria-pressed', 'true');
    expect(addButton()).toBeEnabled();
    expect(api.closeQuickAdd).not.toHaveBeenCalled();
  });

  it('starts one add at a time and labels the button while it runs', async () => {
    let finish!: () => void;
    spies.addTask.mockImplementationOnce(() => new Promise((resolve) => (finish = () => resolve({} as never))));
    const user = userEvent.setup({ delay: null });
    await renderReady();
    await user.type(titleField(), 'Once{Enter}{Enter}');
    expect(spies.addTask).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Adding...' })).toBeDisabled();
    finish();
    await waitFor(() => expect(api.closeQuickAdd).toHaveBeenCalled());
  });

  it.each([
    ['Escape', async (user: ReturnType<typeof userEvent.setup>) => user.keyboard('{Escape}')],
    ['Cancel', async (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole('button', { name: 'Cancel' }))],
  ])('hides the window on %s and keeps the typed title and date', async (_name, dismiss) => {
    const user = userEvent.setup({ delay: null });
    await renderReady();
    await user.type(titleField(), 'Draft');
    await user.click(chip('Next Week'));
    await dismiss(user);
    expect(api.closeQuickAdd).toHaveBeenCalledTimes(1);
    expect(titleField()).toHaveValue('Draft');
    expect(chip('Next Week')).toHaveAttribute('aria-pressed', 'true');
    expect(spies.addTask).not.toHaveBeenCalled();
  });
});
