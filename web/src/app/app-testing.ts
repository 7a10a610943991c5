// A fake API object for the root view's tests (and any view test that needs
// native events): every command is a vi.fn, and `emit` delivers an event to the
// listeners the page registered. Not part of the page.
import { vi } from 'vitest';
import { resetApiForTests } from '@/lib/bridge';
import type { AuthData, Preferences, ZorvikApi } from '@/lib/bridge';

export const DEFAULT_PREFERENCES: Preferences = {
  general: { language: 'en', theme: 'system', launchAtLogin: false },
  shortcuts: { quickAdd: 'Control+Option+Command+Space', toggleMainWindow: 'Control+Option+Command+T' },
  notifications: { enabled: true },
  menuBar: { enabled: true, showBadge: true, badgeType: 'today' },
};

export const SIGNED_OUT: AuthData = { accessToken: null, refreshToken: null, expiresAt: null, user: null, isDemoMode: false };

export const SIGNED_IN: AuthData = {
  accessToken: 'access-1',
  refreshToken: 'refresh-1',
  expiresAt: null,
  user: { email: 'ada@example.com', name: 'Ada', picture: null },
  isDemoMode: false,
};

type Event = 'oauth-callback' | 'oauth-error' | 'select-task' | 'logout' | 'preferences-changed';

export interface FakeApi extends ZorvikApi {
  emit(event: Event, payload?: unknown): void;
  listenerCount(event: Event): number;
}

export function preferencesWith(general: Partial<Preferences['general']>, menuBar: Partial<Preferences['menuBar']> = {}) {
  return {
    ...DEFAULT_PREFERENCES,
    general: { ...DEFAULT_PREFERENCES.general, ...general },
    menuBar: { ...DEFAULT_PREFERENCES.menuBar, ...menuBar },
  };
}

/** Installs a fake as the page's API object (through `window.api`) and answers it. */
export function installFakeApi(records: { auth?: AuthData; preferences?: Preferences } = {}): FakeApi {
  const listeners = new Map<Event, Set<(payload: unknown) => void>>();
  const on = (event: Event) =>
    vi.fn((handler: (payload: never) => void) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      const wrapped = (payload: unknown) => handler(payload as never);
      set.add(wrapped);
      return () => void set.delete(wrapped);
    });
  const nothing = () => vi.fn(async () => undefined);

  const api: FakeApi = {
    closeQuickAdd: nothing(),
    getAppVersion: vi.fn(async () => '0.9.1'),
    openExternal: nothing(),
    startOAuth: nothing(),
    cache: {
      get: vi.fn(async () => ({ taskLists: [], tasks: {}, lastSync: 0 })),
      set: nothing(),
      setTaskLists: nothing(),
      setTasks: nothing(),
      updateSyncTime: nothing(),
      clear: nothing(),
    },
    preferences: {
      get: vi.fn(async () => structuredClone(records.preferences ?? DEFAULT_PREFERENCES)),
      set: nothing(),
      reset: vi.fn(async () => structuredClone(DEFAULT_PREFERENCES)),
      onChange: on('preferences-changed'),
    },
    auth: {
      get: vi.fn(async () => structuredClone(records.auth ?? SIGNED_OUT)),
      set: nothing(),
      clear: nothing(),
    },
    showNotification: nothing(),
    closePreferences: nothing(),
    openPreferences: nothing(),
    closeTrayWindow: nothing(),
    openMainWindow: nothing(),
    performLogout: nothing(),
    setLaunchAtLogin: nothing(),
    mainViewShown: nothing(),
    updateBadge: nothing(),
    checkForUpdates: vi.fn(async () => ({ hasUpdate: false, currentVersion: '0.9.1' })),
    getUpdateDownloadState: vi.fn(async () => ({
      status: 'idle' as const,
      progress: null,
      downloadedPath: null,
      latestVersion: null,
      error: null,
    })),
    installPendingUpdate: nothing(),
    skipUpdateVersion: nothing(),
    onOAuthCallback: on('oauth-callback'),
    onOAuthError: on('oauth-error'),
    onSelectTask: on('select-task'),
    onOpenPreferences: vi.fn(() => () => undefined),
    onLogout: on('logout'),
    onUpdateDownloadProgress: vi.fn(() => () => undefined),
    emit(event, payload) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
  window.api = api;
  resetApiForTests();
  return api;
}

export function removeFakeApi(): void {
  delete window.api;
  resetApiForTests();
}

/**
 * jsdom has no media queries; this stands in for "(prefers-color-scheme: dark)"
 * and answers a switch that changes the system appearance while the page runs.
 */
export function installSystemAppearance(dark: boolean): (dark: boolean) => void {
  let matches = dark;
  const handlers = new Set<(event: MediaQueryListEvent) => void>();
  window.matchMedia = vi.fn((query: string) => ({
    get matches() {
      return query === '(prefers-color-scheme: dark)' && matches;
    },
    media: query,
    onchange: null,
    addEventListener: (_: string, handler: (event: MediaQueryListEvent) => void) => handlers.add(handler),
    removeEventListener: (_: string, handler: (event: MediaQueryListEvent) => void) => handlers.delete(handler),
    addListener: () => undefined,
    removeListener: () => undefined,
    dispatchEvent: () => true,
  })) as unknown as typeof window.matchMedia;
  return (next) => {
    matches = next;
    for (const handler of [...handlers]) handler({ matches: next } as MediaQueryListEvent);
  };
}
