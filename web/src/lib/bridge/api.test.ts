import { renderHook } from '@testing-library/react';
import { getApi, resetApiForTests, resolveApi, useApi } from './api';
import { createMockApi } from './mock-api';
import { nativeApi } from './native-api';
import type { ShellEvent } from './shell';

type Handler = (event: ShellEvent) => void;

/** A stand-in for the shell's script interface that records calls and answers from a table. */
function installShell(answers: Record<string, unknown> = {}) {
  const calls: [string, unknown][] = [];
  const handlers = new Map<string, Handler>();
  const unlistened: string[] = [];
  let confirm: () => void = () => undefined;
  const confirmed = new Promise<void>((resolve) => {
    confirm = resolve;
  });
  window.__ZORVIK__ = {
    invoke: async (cmd, args) => {
      calls.push([cmd, args]);
      const answer = answers[cmd];
      if (answer instanceof Error) throw answer.message;
      return answer ?? null;
    },
    listen: async (event, handler) => {
      await confirmed;
      handlers.set(event, handler);
      return () => {
        unlistened.push(event);
        handlers.delete(event);
      };
    },
  };
  const emit = (event: string, payload: unknown) => handlers.get(event)?.({ event, id: 1, payload });
  return { calls, handlers, unlistened, emit, confirm };
}

afterEach(() => {
  delete window.__ZORVIK__;
  delete window.api;
  resetApiForTests();
  vi.restoreAllMocks();
});

describe('choosing the API object', () => {
  it('uses the native API inside the shell, then a page-provided api, then the mock', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    installShell();
    expect(resolveApi()).toBe(nativeApi);
    delete window.__ZORVIK__;
    const provided = createMockApi() as never;
    window.api = provided;
    expect(resolveApi()).toBe(provided);
    expect(warn).not.toHaveBeenCalled();
  });

  it('warns once per page outside the shell and answers like the mock', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const api = getApi();
    expect(getApi()).toBe(api);
    expect(renderHook(() => useApi()).result.current).toBe(api);
    expect(warn.mock.calls).toEqual([['No API available, using mock API']]);
    expect(await api.getAppVersion()).toBe('0.9.0');
    expect(await api.cache.get()).toEqual({ taskLists: [], tasks: {}, lastSync: 0 });
    expect(await api.checkForUpdates()).toEqual({ hasUpdate: false, currentVersion: '0.9.0' });
    expect(await api.getUpdateDownloadState()).toEqual({
      status: 'idle', progress: null, downloadedPath: null, latestVersion: null, error: null,
    });
    expect(await api.preferences.get()).toEqual({});
    expect(api.onLogout(() => undefined)).toBeTypeOf('function');
    await expect(async () => api.auth.get()).rejects.toThrow();
  });
});

describe('nativeApi', () => {
  it.each([
    ['open_external', () => nativeApi.openExternal('https://x'), { url: 'https://x' }],
    ['cache_set_tasks', () => nativeApi.cache.setTasks('l_1', []), { listId: 'l_1', tasks: [] }],
    ['set_launch_at_login', () => nativeApi.setLaunchAtLogin(true), { enabled: true }],
    ['show_notification', () => nativeApi.showNotification('t', 'b'), { title: 't', body: 'b' }],
    ['close_quick_add', () => nativeApi.closeQuickAdd(), {}],
    ['perform_logout', () => nativeApi.performLogout(), {}],
  ])('sends %s with its named arguments and completes with nothing', async (cmd, call, args) => {
    const shell = installShell();
    expect(await call()).toBeUndefined();
    expect(shell.calls).toEqual([[cmd, args]]);
  });

  it('keeps list ids with underscores in the cache and converts records', async () => {
    installShell({
      cache_get: { taskLists: [{ id: 'list_abc', title: 'A' }], tasks: { list_abc: [{ id: 't', title: 'T' }] }, lastSync: 7 },
      auth_get: { access_token: 'x', isDemoMode: false },
    });
    expect(await nativeApi.cache.get()).toEqual({
      taskLists: [{ id: 'list_abc', title: 'A' }],
      tasks: { list_abc: [{ id: 't', title: 'T' }] },
      lastSync: 7,
    });
    expect(await nativeApi.auth.get()).toEqual({ accessToken: 'x', isDemoMode: false });
  });

  it('resets the preferences and reads them back', async () => {
    const defaults = { general: { language: 'en', theme: 'system', launchAtLogin: false } };
    const shell = installShell({ preferences_get: defaults });
    expect(await nativeApi.preferences.reset()).toEqual(defaults);
    expect(shell.calls.map(([cmd]) => cmd)).toEqual(['preferences_reset', 'preferences_get']);
  });

  it('passes a rejection on unchanged', async () => {
    installShell({ start_oauth: new Error('opener failed') });
    await expect(nativeApi.startOAuth()).rejects.toBe('opener failed');
  });

  it('parses sign-in callbacks, converts preference events, and stops listening', async () => {
    const shell = installShell();
    const callbacks: unknown[] = [];
    const preferences: unknown[] = [];
    const logouts: number[] = [];
    const stopCallback = nativeApi.onOAuthCallback((payload) => callbacks.push(payload));
    nativeApi.preferences.onChange((payload) => preferences.push(payload));
    const stopLogout = nativeApi.onLogout(() => logouts.push(1));
    stopLogout(); // before the shell confirmed: ends as soon as it does
    shell.confirm();
    await vi.waitFor(() => expect(shell.unlistened).toEqual(['logout']));

    shell.emit('oauth-callback', 'zorvik://oauth/callback?access_token=a%20b&refresh_token=r');
    shell.emit('preferences-changed', { menu_bar: { show_badge: true } });
    shell.emit('logout', null);
    expect(callbacks).toEqual([{ accessToken: 'a b', refreshToken: 'r', expiresIn: 3600 }]);
    expect(preferences).toEqual([{ menuBar: { showBadge: true } }]);
    expect(logouts).toEqual([]);

    stopCallback();
    await vi.waitFor(() => expect(shell.unlistened).toContain('oauth-callback'));
    shell.emit('oauth-callback', 'zorvik://oauth/callback?access_token=late');
    expect(callbacks).toHaveLength(1);
  });

  it('does nothing for the members without a native side', async () => {
    const shell = installShell();
    await nativeApi.updateBadge(3);
    await nativeApi.skipUpdateVersion('1.0.0');
    nativeApi.onUpdateDownloadProgress(() => undefined)();
    expect(shell.calls).toEqual([]);
    expect(shell.handlers.size).toBe(0);
  });
});
