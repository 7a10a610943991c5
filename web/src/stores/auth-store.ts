import { create } from 'zustand';
import { getApi } from '@/lib/bridge';
import type { AuthData, UserInfo } from '@/lib/bridge';
import { fetchUserInfo, googleTasksClient } from '@/lib/google-tasks';
import { DEMO_EMAIL, WEB_SERVICE_BASE_URL } from '@/lib/settings';

/** The start check renews a token that expires within this margin. */
export const RENEWAL_MARGIN_MS = 300_000;
export const DEMO_ACCESS_TOKEN = 'local-mark';
export const DEMO_REFRESH_TOKEN = 'local-reuse-marker';
const DEMO_LIFETIME_MS = 3_600_000;
/**
 * A browser sign-in that no callback has ended after this long is given up,
 * so that a page the user abandoned does not keep the window loading for good.
 */
export const SIGN_IN_WAIT_MS = 120_000;
const DEMO_USER: UserInfo = { email: DEMO_EMAIL, name: 'Demo User', picture: null };

export interface AuthState {
  isAuthenticated: boolean;
  user: UserInfo | null;
  accessToken: string | null;
  refreshToken: string | null;
  expiresAt: number | null;
  isLoading: boolean;
  error: string | null;
  isDemoMode: boolean;
  /** `login` has opened the browser and no callback has reached this page since. */
  isAwaitingSignIn: boolean;
}

export interface AuthActions {
  initializeTokenRefresh(): void;
  loadFromBackend(): Promise<void>;
  checkAuth(): Promise<void>;
  login(): Promise<void>;
  setTokens(accessToken: string, refreshToken: string, expiresIn: number): Promise<void>;
  refreshAccessToken(): Promise<string | null>;
  logout(): Promise<void>;
  endSignInWait(): void;
  loginDemo(): void;
  clearError(): void;
}

export type AuthStore = AuthState & AuthActions;

export const INITIAL_AUTH_STATE: AuthState = {
  isAuthenticated: false,
  user: null,
  accessToken: null,
  refreshToken: null,
  expiresAt: null,
  isLoading: false,
  error: null,
  isDemoMode: false,
  isAwaitingSignIn: false,
};

/** Writes the native sign-in record. A failure is only logged: the page keeps its state. */
export async function saveAuthToBackend(record: AuthData): Promise<void> {
  try {
    const { accessToken, refreshToken, expiresAt, user, isDemoMode } = record;
    await getApi().auth.set({ accessToken, refreshToken, expiresAt, user, isDemoMode });
  } catch (failure) {
    console.error('[authStore] Failed to save to backend:', failure);
  }
}

function recordOf(state: AuthState): AuthData {
  const { accessToken, refreshToken, expiresAt, user, isDemoMode } = state;
  return { accessToken, refreshToken, expiresAt, user, isDemoMode };
}

interface RenewalAnswer {
  access_token: string;
  expires_in: number;
}

export const useAuthStore = create<AuthStore>()((set, get) => ({
  ...INITIAL_AUTH_STATE,

  initializeTokenRefresh() {
    googleTasksClient.setTokenRefreshCallback(() => get().refreshAccessToken());
  },

  async loadFromBackend() {
    try {
      const record = await getApi().auth.get();
      console.log('[authStore] Loaded from backend:', {
        hasAccessToken: Boolean(record.accessToken),
        hasUser: Boolean(record.user),
        isDemoMode: record.isDemoMode,
      });
      if (record.accessToken) googleTasksClient.setAccessToken(record.accessToken);
      set({
        accessToken: record.accessToken ?? null,
        refreshToken: record.refreshToken ?? null,
        expiresAt: record.expiresAt ?? null,
        user: record.user ?? null,
        isDemoMode: record.isDemoMode,
        isAuthenticated: Boolean(record.accessToken) || record.isDemoMode === true,
      });
    } catch (failure) {
      console.error('[authStore] Failed to load from backend:', failure);
    }
  },

  async checkAuth() {
    set({ isLoading: true });
    try {
      await get().loadFromBackend();
      if (get().isDemoMode) {
        set({ isAuthenticated: true, isLoading: false });
        return;
      }
      const { accessToken, refreshToken, expiresAt } = get();
      if (!accessToken || !refreshToken) {
        set({ isAuthenticated: false, isLoading: false });
        return;
      }
      if (expiresAt && Date.now() >= expiresAt - RENEWAL_MARGIN_MS) {
        const renewed = await get().refreshAccessToken();
        if (!renewed) {
          set({ isAuthenticated: false, isLoading: false });
          return;
        }
      }
      googleTasksClient.setAccessToken(get().accessToken ?? '');
      if (!get().user) {
        const user = await fetchUserInfo(get().accessToken ?? '');
        set({ user });
        await saveAuthToBackend(recordOf(get()));
      }
      set({ isAuthenticated: true, isLoading: false });
    } catch (failure) {
      console.error('Auth check failed:', failure);
      set({ isAuthenticated: false, isLoading: false, error: 'Failed to check auth' });
    }
  },

  async login() {
    set({ isLoading: true, error: null, isAwaitingSignIn: true });
    try {
      await getApi().startOAuth();
      // The sign-in goes on in the browser; setTokens ends the wait, and so
      // does endSignInWait when the user comes back without one.
    } catch (failure) {
      console.error('Login failed:', failure);
      set({ isLoading: false, error: 'Login failed', isAwaitingSignIn: false });
    }
  },

  async setTokens(accessToken, refreshToken, expiresIn) {
    // From here on the callback is being completed, and the wait can no longer be given up.
    set({ isAwaitingSignIn: false });
    try {
      // A lifetime that is not a number (NaN has no JSON form) signs in without expiry.
      const expiry = Date.now() + expiresIn * 1000;
      const expiresAt = Number.isFinite(expiry) ? expiry : null;
      googleTasksClient.setAccessToken(accessToken);
      const user = await fetchUserInfo(accessToken);
      set({ isAuthenticated: true, accessToken, refreshToken, expiresAt, user, isLoading: false, error: null });
      await saveAuthToBackend({ accessToken, refreshToken, expiresAt, user, isDemoMode: false });
    } catch (failure) {
      console.error('Failed to set tokens:', failure);
      set({ isLoading: false, error: 'Failed to complete login' });
    }
  },

  async refreshAccessToken() {
    if (get().isDemoMode) return DEMO_ACCESS_TOKEN;
    const refreshToken = get().refreshToken;
    if (!refreshToken) return null;
    try {
      // The page's own fetch: no time-out, no retry, and no access token sent.
      const response = await fetch(`${WEB_SERVICE_BASE_URL}/api/auth/refresh`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ refresh_token: refreshToken }),
      });
      if (!response.ok) throw new Error('Failed to refresh token');
      const answer = (await response.json()) as Partial<RenewalAnswer> | null;
      if (typeof answer?.access_token !== 'string' || answer.access_token === '') {
        throw new Error('The renewal answer carries no access token');
      }
      const lifetime = Number(answer.expires_in);
      const expiresAt = Number.isFinite(lifetime) ? Date.now() + lifetime * 1000 : null;
      googleTasksClient.setAccessToken(answer.access_token);
      set({ accessToken: answer.access_token, expiresAt });
      await saveAuthToBackend(recordOf(get()));
      return answer.access_token;
    } catch (failure) {
      console.error('Token refresh failed:', failure);
      set({ isAuthenticated: false, accessToken: null, refreshToken: null, expiresAt: null, user: null });
      try {
        await getApi().auth.clear();
      } catch (clearFailure) {
        console.error('[authStore] Failed to clear backend:', clearFailure);
      }
      return null;
    }
  },

  async logout() {
    set({ isLoading: true });
    try {
      googleTasksClient.clearAccessToken();
      set({
        isAuthenticated: false,
        isDemoMode: false,
        user: null,
        accessToken: null,
        refreshToken: null,
        expiresAt: null,
        isLoading: false,
        isAwaitingSignIn: false,
      });
      await getApi().auth.clear();
    } catch (failure) {
      console.error('Logout failed:', failure);
      set({ isLoading: false, error: 'Logout failed' });
    }
  },

  endSignInWait() {
    if (!get().isAwaitingSignIn) return;
    // A callback that still comes signs the page in all the same.
    console.log('[authStore] No sign-in callback came; showing the sign-in button again');
    set({ isAwaitingSignIn: false, isLoading: false });
  },

  loginDemo() {
    const expiresAt = Date.now() + DEMO_LIFETIME_MS;
    set({
      isAuthenticated: true,
      isDemoMode: true,
      user: DEMO_USER,
      accessToken: DEMO_ACCESS_TOKEN,
      refreshToken: DEMO_REFRESH_TOKEN,
      expiresAt,
      isLoading: false,
      error: null,
    });
    void saveAuthToBackend(recordOf(get()));
  },

  clearError() {
    set({ error: null });
  },
}));

/** The page's sign-in store; `authStore.getState()` from plain code, `useAuthStore(selector)` in views. */
export const authStore = useAuthStore;
