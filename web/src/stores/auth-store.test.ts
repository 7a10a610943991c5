import { createMockApi, resetApiForTests } from '@/lib/bridge';
import type { AuthData, ZorvikApi } from '@/lib/bridge';
import { googleTasksClient } from '@/lib/google-tasks';
import { startTestEmulator } from '@/testing/emulator';
import type { TestEmulator } from '@/testing/emulator';
import { INITIAL_AUTH_STATE, saveAuthToBackend, useAuthStore } from './auth-store';

const endpoints = vi.hoisted(() => ({ webService: '', userInfo: '' }));
vi.mock('@/lib/settings', () => ({
  get WEB_SERVICE_BASE_URL() {
    return endpoints.webService;
  },
  get USER_INFO_URL() {
    return endpoints.userInfo;
  },
  TASKS_API_BASE_URL: 'http://127.0.0.1:9/tasks/v1',
  DEMO_EMAIL: 'demo@zorvik.test',
}));

const USER = { email: 'ada@example.com', name: 'Ada Lovelace', picture: 'https://example.com/ada.png' };
const MINUTE = 60_000;

let emulator: TestEmulator;
let record: AuthData;
let bridge: { sets: AuthData[]; clears: number; startOAuth: () => Promise<void> };
let consoleLines: unknown[][];

beforeAll(async () => {
  emulator = await startTestEmulator();
  endpoints.webService = emulator.url;
  endpoints.userInfo = emulator.userInfoUrl;
});
afterAll(() => emulator.close());

/** A recording stand-in for the bridge, holding one sign-in record as the native side would. */
function installBridge(initial: Partial<AuthData>) {
  record = { accessToken: null, refreshToken: null, expiresAt: null, user: null, isDemoMode: false, ...initial };
  bridge = { sets: [], clears: 0, startOAuth: async () => undefined };
  window.api = {
    ...createMockApi(),
    startOAuth: () => bridge.startOAuth(),
    auth: {
      get: async () => ({ ...record }),
      set: async (next) => {
        if (next.user && typeof next.user.name !== 'string') throw 'invalid args `auth` for command `auth_set`: missing field `name`';
        bridge.sets.push(next);
        record = next;
      },
      clear: async () => {
        bridge.clears += 1;
        record = { accessToken: null, refreshToken: null, expiresAt: null, user: null, isDemoMode: false };
      },
    },
  } as ZorvikApi;
}

beforeEach(async () => {
  await emulator.reset();
  resetApiForTests();
  useAuthStore.setState(INITIAL_AUTH_STATE);
  googleTasksClient.clearAccessToken();
  consoleLines = [];
  for (const level of ['log', 'warn', 'error'] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => {
      consoleLines.push(args);
    });
  }
});
afterEach(() => {
  // No token ever reaches the console, whatever the test did.
  const printed = JSON.stringify(consoleLines.map((args) => args.map((a) => (a instanceof Error ? a.message : a))));
  for (const token of [record?.accessToken, record?.refreshToken]) if (token) expect(printed).not.toContain(token);
  expect(printed).not.toMatch(/at-[\w-]{10,}|rt-[\w-]{10,}/);
  delete window.api;
  vi.restoreAllMocks();
});

const state = () => useAuthStore.getState();
const clientToken = () => googleTasksClient.client.defaults.headers.common.Authorization;
const linesStartingWith = (prefix: string) => consoleLines.filter((args) => String(args[0]).startsWith(prefix));
const renewals = async () => (await emulator.requests()).filter((r) => r.path === '/api/auth/refresh');

describe('checkAuth', () => {
  it('signs in from a complete record without any request', async () => {
    const { accessToken, refreshToken } = await emulator.signIn();
    installBridge({ accessToken, refreshToken, expiresAt: Date.now() + 30 * MINUTE, user: USER });
    await state().checkAuth();
    expect(state()).toMatchObject({ isAuthenticated: true, isLoading: false, user: USER, error: null });
    expect(clientToken()).toBe(`Bearer ${accessToken}`);
    expect(await emulator.requests()).toEqual([]);
    expect(linesStartingWith('[authStore] Loaded from backend:')[0][1]).toEqual({
      hasAccessToken: true,
      hasUser: true,
      isDemoMode: false,
    });
  });

  it('signs out when a token is missing, without renewal and without touching the record', async () => {
    installBridge({ refreshToken: 'rt-only' });
    await state().checkAuth();
    expect(state()).toMatchObject({ isAuthenticated: false, isLoading: false, error: null });
    expect(await emulator.requests()).toEqual([]);
    expect(bridge.sets).toEqual([]);
    expect(bridge.clears).toBe(0);
  });

  it.each([
    ['four minutes', 4 * MINUTE, 1],
    ['six minutes', 6 * MINUTE, 0],
    ['no expiry', null, 0],
  ])('renews a token that expires within five minutes (%s)', async (_case, lifetime, expected) => {
    const { accessToken, refreshToken } = await emulator.signIn();
    installBridge({ accessToken, refreshToken, expiresAt: lifetime === null ? null : Date.now() + lifetime, user: USER });
    await state().checkAuth();
    expect(state().isAuthenticated).toBe(true);
    expect(await renewals()).toHaveLength(expected);
    if (expected) {
      expect(state().accessToken).not.toBe(accessToken);
      expect(clientToken()).toBe(`Bearer ${state().accessToken}`);
      expect(bridge.sets).toEqual([
        { accessToken: state().accessToken, refreshToken, expiresAt: state().expiresAt, user: USER, isDemoMode: false },
      ]);
      expect(state().expiresAt).toBeGreaterThan(Date.now() + 59 * MINUTE);
    } else {
      expect(state().accessToken).toBe(accessToken);
      expect(bridge.sets).toEqual([]);
    }
  });

  it('fetches a missing user and stores the record with it', async () => {
    const { accessToken, refreshToken } = await emulator.signIn();
    installBridge({ accessToken, refreshToken, expiresAt: null });
    await state().checkAuth();
    expect(state()).toMatchObject({ isAuthenticated: true, user: USER });
    expect(bridge.sets).toEqual([{ accessToken, refreshToken, expiresAt: null, user: USER, isDemoMode: false }]);
  });

  it('signs out with "Failed to check auth" when the user cannot be read, leaving the record', async () => {
    const { accessToken, refreshToken } = await emulator.signIn();
    await emulator.expireTokens();
    installBridge({ accessToken, refreshToken, expiresAt: null });
    await state().checkAuth();
    expect(state()).toMatchObject({ isAuthenticated: false, isLoading: false, error: 'Failed to check auth' });
    expect(linesStartingWith('Auth check failed:')).toHaveLength(1);
    expect(bridge.sets).toEqual([]);
    expect(bridge.clears).toBe(0);
  });

  it('signs out when the due renewal is refused, clearing the record', async () => {
    const { accessToken } = await emulator.signIn();
    installBridge({ accessToken, refreshToken: 'rt-unknown-to-the-service', expiresAt: Date.now() - 1, user: USER });
    await state().checkAuth();
    expect(state()).toMatchObject({ isAuthenticated: false, isLoading: false, accessToken: null, refreshToken: null, user: null });
    expect(bridge.clears).toBe(1);
  });

  it('signs in demo mode without any request', async () => {
    installBridge({ isDemoMode: true });
    await state().checkAuth();
    expect(state()).toMatchObject({ isAuthenticated: true, isLoading: false, isDemoMode: true });
    expect(await state().refreshAccessToken()).toBe('local-mark');
    expect(await emulator.requests()).toEqual([]);
  });

  it('signs out outside the shell, where the mock has no sign-in record', async () => {
    await state().checkAuth();
    expect(state()).toMatchObject({ isAuthenticated: false, isLoading: false });
    expect(linesStartingWith('[authStore] Failed to load from backend:')).toHaveLength(1);
    expect(linesStartingWith('No API available, using mock API')).toHaveLength(1);
  });
});

describe('signing in', () => {
  it('waits for the callback after login, and reports a refused start', async () => {
    installBridge({});
    await state().login();
    expect(state()).toMatchObject({ isLoading: true, error: null });
    bridge.startOAuth = async () => Promise.reject('opener failed');
    await state().login();
    expect(state()).toMatchObject({ isLoading: false, error: 'Login failed' });
    expect(linesStartingWith('Login failed:')).toEqual([['Login failed:', 'opener failed']]);
  });

  it.each([
    ['a full callback', 'rt', 3600, 'rt'],
    ['a callback without refresh token', '', 3600, ''],
    ['a lifetime that is not a number', 'rt', Number.NaN, 'rt'],
  ])('completes the sign-in from %s', async (_case, refreshToken, expiresIn, storedRefresh) => {
    installBridge({});
    useAuthStore.setState({ isLoading: true, error: 'Login failed' });
    const { accessToken } = await emulator.signIn();
    const before = Date.now();
    await state().setTokens(accessToken, refreshToken, expiresIn);
    expect(state()).toMatchObject({ isAuthenticated: true, isLoading: false, error: null, user: USER, accessToken });
    expect(clientToken()).toBe(`Bearer ${accessToken}`);
    const saved = bridge.sets[0];
    expect(saved).toMatchObject({ accessToken, refreshToken: storedRefresh, user: USER, isDemoMode: false });
    if (Number.isNaN(expiresIn)) expect(saved.expiresAt).toBeNull();
    else expect(saved.expiresAt).toBeGreaterThanOrEqual(before + expiresIn * 1000);
  });

  it('keeps the sign-in state when the user cannot be read', async () => {
    installBridge({});
    useAuthStore.setState({ isLoading: true });
    await state().setTokens('not-a-token', 'rt', 3600);
    expect(state()).toMatchObject({ isAuthenticated: false, isLoading: false, error: 'Failed to complete login', accessToken: null });
    expect(linesStartingWith('Failed to set tokens:')).toHaveLength(1);
    expect(bridge.sets).toEqual([]);
  });

  it('stays signed in when the native side refuses a user without a name', async () => {
    await emulator.control('PUT', 'user', { email: 'anon@example.com' });
    installBridge({});
    const { accessToken, refreshToken } = await emulator.signIn();
    await state().setTokens(accessToken, refreshToken, 3600);
    expect(state().isAuthenticated).toBe(true);
    expect(linesStartingWith('[authStore] Failed to save to backend:')).toHaveLength(1);
    expect(record.accessToken).toBeNull();
  });
});

describe('renewal', () => {
  it('lets the client renew on 401 through the web service and re-send', async () => {
    const { accessToken, refreshToken } = await emulator.signIn();
    installBridge({ accessToken, refreshToken, expiresAt: null, user: USER });
    await state().checkAuth();
    state().initializeTokenRefresh();
    await emulator.expireTokens();
    googleTasksClient.client.defaults.baseURL = emulator.tasksApiUrl;
    expect(await googleTasksClient.getTaskLists()).toEqual([]);
    expect(await renewals()).toHaveLength(1);
    expect(record.accessToken).toBe(state().accessToken);
    expect(record.accessToken).not.toBe(accessToken);
  });

  it.each([
    ['refused with 400', { path: '/api/auth/refresh', status: 400 }],
    ['answered with text that is not JSON', { path: '/api/auth/refresh', status: 200, body: 'not json' }],
    ['cut off', { path: '/api/auth/refresh', drop: true }],
  ])('signs out and clears the record when renewal is %s', async (_case, fault) => {
    const { accessToken, refreshToken } = await emulator.signIn();
    installBridge({ accessToken, refreshToken, expiresAt: null, user: USER });
    await state().loadFromBackend();
    await emulator.addFaults(fault);
    expect(await state().refreshAccessToken()).toBeNull();
    expect(state()).toMatchObject({ isAuthenticated: false, accessToken: null, refreshToken: null, expiresAt: null, user: null });
    expect(state().error).toBeNull();
    expect(bridge.clears).toBe(1);
    expect(linesStartingWith('Token refresh failed:')).toHaveLength(1);
  });

  it('answers nothing without a refresh token, with no request', async () => {
    installBridge({});
    expect(await state().refreshAccessToken()).toBeNull();
    expect(await emulator.requests()).toEqual([]);
  });
});

describe('signing out and demo mode', () => {
  it('signs out, clears the record, and keeps an earlier error', async () => {
    const { accessToken, refreshToken } = await emulator.signIn();
    installBridge({ accessToken, refreshToken, expiresAt: null, user: USER });
    await state().checkAuth();
    useAuthStore.setState({ error: 'Login failed' });
    await state().logout();
    expect(state()).toMatchObject({ isAuthenticated: false, isLoading: false, user: null, accessToken: null, error: 'Login failed' });
    expect(clientToken()).toBeUndefined();
    expect(bridge.clears).toBe(1);
  });

  it('reports "Logout failed" when the record cannot be cleared', async () => {
    await state().logout();
    expect(state()).toMatchObject({ isAuthenticated: false, isLoading: false, error: 'Logout failed' });
  });

  it('enters demo mode with the placeholder tokens and stores it', async () => {
    installBridge({});
    const before = Date.now();
    state().loginDemo();
    expect(state()).toMatchObject({
      isAuthenticated: true,
      isDemoMode: true,
      accessToken: 'local-mark',
      refreshToken: 'local-reuse-marker',
      user: { email: 'demo@zorvik.test', name: 'Demo User', picture: null },
    });
    expect(state().expiresAt).toBeGreaterThanOrEqual(before + 3_600_000);
    await vi.waitFor(() => expect(bridge.sets).toHaveLength(1));
    state().clearError();
    expect(state().error).toBeNull();
  });

  it('only logs a failed write of the record', async () => {
    await expect(saveAuthToBackend({ ...INITIAL_AUTH_STATE, isDemoMode: false })).resolves.toBeUndefined();
    expect(linesStartingWith('[authStore] Failed to save to backend:')).toHaveLength(1);
  });
});
