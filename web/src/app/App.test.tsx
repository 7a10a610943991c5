import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { i18n, initI18n } from '@/i18n';
import { INITIAL_AUTH_STATE, SIGN_IN_WAIT_MS, useAuthStore } from '@/stores/auth-store';
import { App } from './App';
import { beginStartSequence } from './use-app-start';
import {
  installFakeApi,
  installSystemAppearance,
  preferencesWith,
  removeFakeApi,
  SIGNED_IN,
  SIGNED_OUT,
} from './app-testing';
import type { FakeApi } from './app-testing';

// The root view is tested against its own contract with the task store: these
// five actions, each a spy.
const tasks = vi.hoisted(() => ({
  loadFromCache: vi.fn(async (): Promise<void> => undefined),
  syncAll: vi.fn(async (): Promise<void> => undefined),
  reset: vi.fn(),
  selectTask: vi.fn(),
  getFilterCount: vi.fn((filter: string) => ({ today: 3, all: 9, past: 2 })[filter] ?? -1),
}));
vi.mock('@/stores/task-store', async () => {
  const { create } = await import('zustand');
  const useTaskStore = create(() => tasks);
  return { useTaskStore, taskStore: useTaskStore };
});

// The views of the other routes are someone else's; here they only have to be told apart.
vi.mock('@/features/main-layout/MainLayout', () => ({ MainLayout: () => <div data-view="MainLayout" /> }));
vi.mock('@/features/quick-add/QuickAddView', () => ({ QuickAddView: () => <div data-view="QuickAddView" /> }));
vi.mock('@/features/tray/TrayView', () => ({ TrayView: () => <div data-view="TrayView" /> }));
vi.mock('@/features/preferences/PreferencesView', () => ({ PreferencesView: () => <div data-view="PreferencesView" /> }));

const USER = { email: 'grace@example.com', name: 'Grace', picture: null };
vi.mock('@/lib/google-tasks', async (original) => ({
  ...(await original<typeof import('@/lib/google-tasks')>()),
  fetchUserInfo: vi.fn(async () => USER),
}));

let api: FakeApi;
let lines: string[];

function deferred() {
  let resolve!: () => void;
  const promise = new Promise<void>((r) => (resolve = r));
  return { promise, resolve };
}

function start(hash = '', records: Parameters<typeof installFakeApi>[0] = {}) {
  api = installFakeApi(records);
  window.location.hash = hash;
  return render(<App />);
}

const shown = (view: string) => document.querySelector(`[data-view="${view}"]`) !== null;
const started = () => waitFor(() => expect(lines).toContain('[App] Auth check complete, setting initialized'));
// The shell hears of the main view a frame and then a timer turn after the
// view shows (useMainViewShown). Frames and timers run in the order they were
// asked for, so once a frame and a timer turn asked for now have passed, every
// announcement that the renders so far set off has been made.
const announcementsMade = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve)));

beforeEach(async () => {
  initI18n();
  await i18n.changeLanguage('en');
  installSystemAppearance(false);
  useAuthStore.setState(INITIAL_AUTH_STATE);
  Object.values(tasks).forEach((fn) => fn.mockClear());
  lines = [];
  for (const level of ['log', 'warn', 'error'] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => {
      lines.push(args.map((a) => (typeof a === 'string' ? a : JSON.stringify(a))).join(' '));
    });
  }
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  removeFakeApi();
  window.location.hash = '';
  document.documentElement.classList.remove('dark');
});

describe('start sequence', () => {
  it('loads the cache, then checks the sign-in, then shows the main window', async () => {
    const cache = deferred();
    tasks.loadFromCache.mockImplementationOnce(() => cache.promise);
    start('', { auth: SIGNED_IN });

    expect(screen.getByRole('status')).toHaveTextContent('Loading...');
    await waitFor(() => expect(tasks.loadFromCache).toHaveBeenCalled());
    // The sign-in is not checked yet: the cache that is loading must not be reset away.
    expect(tasks.reset).not.toHaveBeenCalled();
    expect(api.auth.get).not.toHaveBeenCalled();

    await act(async () => cache.resolve());
    await started();
    await waitFor(() => expect(shown('MainLayout')).toBe(true));

    const order = [
      '[App] Initializing...',
      '[App] Loaded from cache, checking auth...',
      '[App] Auth check complete, setting initialized',
      '[App] Starting syncAll...',
    ].map((line) => lines.indexOf(line));
    expect(order.every((at, i) => at >= 0 && (i === 0 || at > order[i - 1]))).toBe(true);
    expect(lines).toContain('[App] Sync effect triggered: {"isAuthenticated":false,"isInitialized":false,"isDemoMode":false}');
    expect(lines).toContain('[App] Sync effect triggered: {"isAuthenticated":true,"isInitialized":true,"isDemoMode":false}');
    expect(tasks.syncAll).toHaveBeenCalledTimes(1);
  });

  // The quick-add view reads the cache itself; the preferences show no tasks
  // and hold none.
  it.each([
    ['#/tray', 'TrayView', { loadsCache: 1, syncs: 1 }],
    ['#/quick-add', 'QuickAddView', { loadsCache: 0, syncs: 1 }],
    ['#/preferences', 'PreferencesView', { loadsCache: 0, syncs: 0 }],
  ])('%s shows its view at once and runs the start its view needs', async (hash, view, expected) => {
    start(hash, { auth: SIGNED_IN });
    expect(shown(view)).toBe(true);
    expect(screen.queryByRole('status')).toBeNull();
    await started();
    expect(api.auth.get).toHaveBeenCalled();
    await waitFor(() => expect(tasks.syncAll).toHaveBeenCalledTimes(expected.syncs));
    await waitFor(() => expect(useAuthStore.getState().isAuthenticated).toBe(true));
    expect(tasks.loadFromCache).toHaveBeenCalledTimes(expected.loadsCache);
    expect(tasks.syncAll).toHaveBeenCalledTimes(expected.syncs);
    // Only the main window's first view lets the hidden pages load.
    await announcementsMade();
    expect(api.mainViewShown).not.toHaveBeenCalled();
  });

  it.each([
    ['signed in', SIGNED_IN, 'MainLayout'],
    ['signed out', SIGNED_OUT, 'LoginView'],
  ])('tells the shell once, after the main window has drawn its first view (%s)', async (_, auth, view) => {
    const cache = deferred();
    tasks.loadFromCache.mockImplementationOnce(() => cache.promise);
    start('', { auth });
    // The loading indicator is no view of the window's own yet.
    await announcementsMade();
    expect(api.mainViewShown).not.toHaveBeenCalled();

    await act(async () => cache.resolve());
    await started();
    if (view === 'LoginView') await screen.findByRole('button', { name: 'Sign in with Google' });
    else await waitFor(() => expect(shown(view)).toBe(true));
    await waitFor(() => expect(api.mainViewShown).toHaveBeenCalledTimes(1));

    // Later views of the same page are not first views.
    await act(async () => useAuthStore.setState({ isLoading: true }));
    await act(async () => useAuthStore.setState({ isLoading: false }));
    await announcementsMade();
    expect(api.mainViewShown).toHaveBeenCalledTimes(1);
  });

  // The page begins the reads before its first render (main.tsx): when they
  // have answered by then, the first view drawn is the one they call for.
  it.each([
    ['signed out', SIGNED_OUT, () => screen.getByRole('button', { name: 'Sign in with Google' })],
    ['signed in', SIGNED_IN, () => expect(shown('MainLayout')).toBe(true)],
  ])('draws the view of reads begun before the first render at once (%s)', async (_, auth, drawn) => {
    api = installFakeApi({ auth });
    const sequence = beginStartSequence(true);
    expect(tasks.loadFromCache).toHaveBeenCalledTimes(1);
    await sequence.done;
    render(<App started={sequence} />);
    expect(screen.queryByRole('status')).toBeNull();
    drawn();
    await waitFor(() => expect(api.mainViewShown).toHaveBeenCalledTimes(1));
    // The sequence runs once: the view does not start one of its own.
    expect(tasks.loadFromCache).toHaveBeenCalledTimes(1);
    expect(api.auth.get).toHaveBeenCalledTimes(1);
  });

  it('draws the loading view while reads begun before the first render are out, then their view', async () => {
    const cache = deferred();
    tasks.loadFromCache.mockImplementationOnce(() => cache.promise);
    api = installFakeApi({ auth: SIGNED_OUT });
    const sequence = beginStartSequence(true);
    render(<App started={sequence} />);
    expect(screen.getByRole('status')).toHaveTextContent('Loading...');
    await act(async () => cache.resolve());
    await screen.findByRole('button', { name: 'Sign in with Google' });
    expect(tasks.loadFromCache).toHaveBeenCalledTimes(1);
  });

  it('shows the sign-in view when signed out and the banner after a failed check', async () => {
    const { fetchUserInfo } = await import('@/lib/google-tasks');
    vi.mocked(fetchUserInfo).mockRejectedValueOnce(new Error('Failed to fetch user info'));
    start('#/unknown', { auth: { ...SIGNED_IN, user: null } });
    expect(await screen.findByRole('alert')).toHaveTextContent('Failed to check auth');
    expect(screen.getByRole('button', { name: 'Sign in with Google' })).toBeEnabled();
    expect(tasks.syncAll).not.toHaveBeenCalled();
    // Once the check has found the window signed out, the store is emptied. The
    // banner may show a moment before the start sequence ends, so this waits.
    await waitFor(() => expect(tasks.reset).toHaveBeenCalledTimes(1));
  });
});

describe('native events', () => {
  it('completes the sign-in from "oauth-callback" without logging the tokens', async () => {
    start('', { auth: SIGNED_OUT });
    await screen.findByRole('button', { name: 'Sign in with Google' });

    await act(async () =>
      api.emit('oauth-callback', { accessToken: 'secret-access', refreshToken: 'secret-refresh', expiresIn: 3600 }),
    );
    await waitFor(() => expect(shown('MainLayout')).toBe(true));
    expect(api.auth.set).toHaveBeenCalledWith(
      expect.objectContaining({ accessToken: 'secret-access', refreshToken: 'secret-refresh', user: USER }),
    );
    await waitFor(() => expect(tasks.syncAll).toHaveBeenCalledTimes(1));
    expect(lines).toContain('OAuth callback received');
    expect(lines.join('\n')).not.toMatch(/secret-/);
  });

  it.each([
    ['the window has the focus again', () => window.dispatchEvent(new FocusEvent('focus'))],
    ['the wait has run out', () => vi.advanceTimersByTime(SIGN_IN_WAIT_MS)],
  ])('gives up a sign-in without callback when %s, and a later callback still signs in', async (_case, comeBack) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    start('', { auth: SIGNED_OUT });
    const signIn = await screen.findByRole('button', { name: 'Sign in with Google' });
    await act(async () => signIn.click());
    expect(api.startOAuth).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('status')).toHaveTextContent('Loading...');

    act(() => comeBack());
    expect(screen.getByRole('button', { name: 'Sign in with Google' })).toBeEnabled();
    expect(screen.queryByRole('alert')).toBeNull();

    await act(async () => api.emit('oauth-callback', { accessToken: 'late-access', refreshToken: 'r', expiresIn: 3600 }));
    await waitFor(() => expect(shown('MainLayout')).toBe(true));
  });

  it('keeps loading while a callback is being completed, whatever the focus does', async () => {
    const { fetchUserInfo } = await import('@/lib/google-tasks');
    const user = deferred();
    vi.mocked(fetchUserInfo).mockImplementationOnce(async () => (await user.promise, USER));
    start('', { auth: SIGNED_OUT });
    const signIn = await screen.findByRole('button', { name: 'Sign in with Google' });
    await act(async () => signIn.click());
    await act(async () => api.emit('oauth-callback', { accessToken: 'a', refreshToken: 'r', expiresIn: 3600 }));
    act(() => window.dispatchEvent(new FocusEvent('focus')));
    expect(screen.getByRole('status')).toHaveTextContent('Loading...');
    await act(async () => user.resolve());
    await waitFor(() => expect(shown('MainLayout')).toBe(true));
  });

  it('signs out on "logout", empties the task store and stops the timer', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    start('', { auth: SIGNED_IN });
    await started();
    await waitFor(() => expect(tasks.syncAll).toHaveBeenCalledTimes(1));

    act(() => vi.advanceTimersByTime(299_999));
    expect(tasks.syncAll).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(1));
    expect(tasks.syncAll).toHaveBeenCalledTimes(2);
    act(() => vi.advanceTimersByTime(300_000));
    expect(tasks.syncAll).toHaveBeenCalledTimes(3);

    tasks.reset.mockClear();
    await act(async () => api.emit('logout'));
    await screen.findByRole('button', { name: 'Sign in with Google' });
    expect(lines).toContain('[App] Received logout event');
    expect(api.auth.clear).toHaveBeenCalled();
    expect(tasks.reset).toHaveBeenCalled();
    expect(useAuthStore.getState().accessToken).toBeNull();

    act(() => vi.advanceTimersByTime(900_000));
    expect(tasks.syncAll).toHaveBeenCalledTimes(3);
  });

  it('selects the task of "select-task" and only logs "oauth-error"', async () => {
    start('', { auth: SIGNED_OUT });
    await started();
    act(() => api.emit('select-task', 'task-7'));
    act(() => api.emit('oauth-error', { error: 'access_denied' }));
    expect(tasks.selectTask).toHaveBeenCalledWith('task-7');
    expect(lines).toContain('OAuth error: access_denied');
  });

  it('removes every listener when it goes away', async () => {
    const view = start('', { auth: SIGNED_OUT });
    await started();
    const events = ['oauth-callback', 'oauth-error', 'select-task', 'logout', 'preferences-changed'] as const;
    expect(events.map((e) => api.listenerCount(e) > 0)).toEqual(events.map(() => true));
    view.unmount();
    expect(events.map((e) => api.listenerCount(e))).toEqual(events.map(() => 0));
  });
});

describe('language', () => {
  it('starts in English and switches to the stored language, then follows changes', async () => {
    start('', { preferences: preferencesWith({ language: 'zh-TW' }) });
    expect(screen.getByRole('status')).toHaveTextContent('Loading...');
    await screen.findByText('歡迎回來');

    act(() => api.emit('preferences-changed', preferencesWith({ language: 'zh-CN' })));
    expect(await screen.findByText('欢迎回来')).toBeInTheDocument();
    act(() => api.emit('preferences-changed', preferencesWith({ language: '' })));
    expect(i18n.language).toBe('zh-CN');
  });

  it('stays English when the preferences cannot be read', async () => {
    api = installFakeApi();
    api.preferences.get = vi.fn(async () => Promise.reject('no preferences'));
    render(<App />);
    await screen.findByText('Welcome back');
    expect(lines).toContain('Failed to load language preference: no preferences');
    expect(i18n.language).toBe('en');
  });
});

describe('badge', () => {
  it.each([
    ['today', 3],
    ['all', 9],
    ['overdue', 2],
    ['weekly', 0],
  ])('badge type %s hands %i to the badge on sign-in', async (badgeType, count) => {
    start('', { auth: SIGNED_IN, preferences: preferencesWith({}, { badgeType }) });
    await started();
    await waitFor(() => expect(api.updateBadge).toHaveBeenCalled());
    expect(vi.mocked(api.updateBadge).mock.calls.every(([n]) => n === count)).toBe(true);
  });
});
