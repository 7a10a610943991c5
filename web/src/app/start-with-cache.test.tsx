import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { i18n, initI18n } from '@/i18n';
import { formatDueDate } from '@/lib/dates';
import { googleTasksClient } from '@/lib/google-tasks';
import { INITIAL_AUTH_STATE, useAuthStore } from '@/stores/auth-store';
import { initialTaskState, useTaskStore } from '@/stores/task-store';
import { App } from './App';
import { installFakeApi, installSystemAppearance, removeFakeApi, SIGNED_IN } from './app-testing';

// The root view with the real stores and views: what a window shows at start
// while its first sync has not answered, or has failed.

const CACHE = {
  taskLists: [
    { id: 'work', title: 'Work' },
    { id: 'home', title: 'Home' },
  ],
  tasks: {
    work: [{ id: 'w1', title: 'Write report', status: 'needsAction', due: formatDueDate(new Date()) }],
    home: [],
  },
  lastSync: 1_700_000_000_000,
};

const never = () => new Promise<never>(() => undefined);
const offline = async () => {
  throw new Error('Network Error');
};

let errors: string[];

beforeEach(async () => {
  initI18n();
  await i18n.changeLanguage('en');
  installSystemAppearance(false);
  useAuthStore.setState(INITIAL_AUTH_STATE);
  useTaskStore.setState({ ...initialTaskState });
  errors = [];
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation((...args: unknown[]) => void errors.push(args.map(String).join(' ')));
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  removeFakeApi();
  window.location.hash = '';
});

describe.each([
  ['never answers', never],
  ['fails', offline],
])('a window whose first sync %s', (name, answer) => {
  beforeEach(() => {
    vi.spyOn(googleTasksClient, 'getTaskLists').mockImplementation(answer);
    vi.spyOn(googleTasksClient, 'getTasks').mockImplementation(answer);
    const api = installFakeApi({ auth: SIGNED_IN });
    vi.mocked(api.cache.get).mockResolvedValue(structuredClone(CACHE));
  });

  const settled = async () => {
    await waitFor(() => expect(googleTasksClient.getTaskLists).toHaveBeenCalled());
    if (name === 'fails') await waitFor(() => expect(errors).toContain('Failed to sync: Network Error'));
  };

  it('the main window shows the cached lists, counts and tasks', async () => {
    render(<App />);
    const sidebar = await screen.findByRole('complementary');
    await settled();
    expect(within(sidebar).getByRole('button', { name: /^Work\s*1$/ })).toBeInTheDocument();
    expect(within(sidebar).getByRole('button', { name: /^Home\s*0$/ })).toBeInTheDocument();
    expect(within(sidebar).getByRole('button', { name: /^Today\s*1$/ })).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Work' })).toBeInTheDocument();
    expect(screen.getByText('Write report')).toBeInTheDocument();
    expect(screen.queryByText('No tasks yet')).not.toBeInTheDocument();
  });

  it('the menu-bar window lists the cached task due today', async () => {
    window.location.hash = '#/tray';
    render(<App />);
    await screen.findByText('Write report');
    await settled();
    expect(screen.getByText('Write report')).toBeInTheDocument();
  });
});
