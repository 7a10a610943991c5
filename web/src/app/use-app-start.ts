import { useEffect, useRef, useState } from 'react';
import { getApi } from '@/lib/bridge';
import { followLanguage } from '@/i18n';
import { SIGN_IN_WAIT_MS, useAuthStore } from '@/stores/auth-store';
import { useTaskStore } from '@/stores/task-store';
import { updateBadge } from './badge';

/** Every window syncs all lists this often while signed in. */
export const SYNC_INTERVAL_MS = 300_000;

/** The stored language at start and on every "preferences-changed". */
export function useLanguage(): void {
  useEffect(() => {
    let alive = true;
    getApi()
      .preferences.get()
      .then((preferences) => {
        if (alive) followLanguage(preferences.general.language);
      })
      .catch((failure: unknown) => console.error('Failed to load language preference:', failure));
    const stop = getApi().preferences.onChange((preferences) => followLanguage(preferences?.general?.language));
    return () => {
      alive = false;
      stop();
    };
  }, []);
}

/** The native events every window answers, and the token renewal of the Google Tasks client. */
export function useNativeEvents(): void {
  useEffect(() => {
    useAuthStore.getState().initializeTokenRefresh();
    const api = getApi();
    const stops = [
      api.onOAuthCallback(async ({ accessToken, refreshToken, expiresIn }) => {
        // The tokens themselves never reach the console.
        console.log('OAuth callback received');
        await useAuthStore.getState().setTokens(accessToken, refreshToken, expiresIn);
      }),
      api.onOAuthError((payload) => {
        console.error('OAuth error:', (payload as { error?: unknown } | null)?.error);
      }),
      api.onSelectTask((taskId) => useTaskStore.getState().selectTask(taskId as string)),
      api.onLogout(async () => {
        console.log('[App] Received logout event');
        await useAuthStore.getState().logout();
        useTaskStore.getState().reset();
      }),
    ];
    return () => stops.forEach((stop) => stop());
  }, []);
}

/**
 * Loads the cached lists (when `loadsCache`), then checks the sign-in. The page
 * starts this as its script starts (`main.tsx`), before the first render, so
 * that the answers are often there for the first view.
 */
export async function runStartSequence(loadsCache: boolean): Promise<void> {
  console.log('[App] Initializing...');
  if (loadsCache) await useTaskStore.getState().loadFromCache();
  console.log('[App] Loaded from cache, checking auth...');
  await useAuthStore.getState().checkAuth();
  console.log('[App] Auth check complete, setting initialized');
}

/** A start sequence begun before the first render, and whether it has ended. */
export interface StartedSequence {
  done: Promise<void>;
  isDone: () => boolean;
}

export function beginStartSequence(loadsCache: boolean): StartedSequence {
  let ended = false;
  const done = runStartSequence(loadsCache).finally(() => {
    ended = true;
  });
  return { done, isDone: () => ended };
}

/**
 * Whether the start sequence has ended: the one the page began (`started`),
 * or, without one, one begun here after the first render.
 */
export function useStartSequence(loadsCache = true, started?: StartedSequence): boolean {
  const [isInitialized, setInitialized] = useState(() => started?.isDone() ?? false);
  useEffect(() => {
    let alive = true;
    const sequence = started ?? beginStartSequence(loadsCache);
    void sequence.done.then(() => {
      if (alive) setInitialized(true);
    });
    return () => {
      alive = false;
    };
  }, [loadsCache, started]);
  return isInitialized;
}

/**
 * The first full sync once the window is signed in and started, and the store's
 * reset once the window is known to be signed out. Until the start sequence has
 * checked the sign-in, "not signed in" only means "not checked yet": a reset
 * then would drop the cached lists that the sequence is loading, and a window
 * without a network would show nothing at all. A window that holds no tasks
 * (`syncs` false) never syncs.
 */
export function useSyncTrigger(isInitialized: boolean, syncs = true): void {
  const isAuthenticated = useAuthStore((s) => s.isAuthenticated);
  const isDemoMode = useAuthStore((s) => s.isDemoMode);
  useEffect(() => {
    console.log('[App] Sync effect triggered:', { isAuthenticated, isInitialized, isDemoMode });
    if (syncs && isAuthenticated && isInitialized && !isDemoMode) {
      console.log('[App] Starting syncAll...');
      void useTaskStore.getState().syncAll();
    } else if (!isAuthenticated && isInitialized) {
      console.log('[App] Not authenticated, resetting task store');
      useTaskStore.getState().reset();
    }
  }, [isAuthenticated, isInitialized, isDemoMode, syncs]);
}

/**
 * A full sync every five minutes while signed in, and the badge whenever the
 * window signs in; neither in a window that holds no tasks (`syncs` false),
 * whose count would be nothing.
 */
export function useSyncTimer(syncs = true): void {
  const isAuthenticated = useAuthStore((s) => s.isAuthenticated);
  useEffect(() => {
    if (!syncs || !isAuthenticated || useAuthStore.getState().isDemoMode) return;
    const timer = setInterval(() => void useTaskStore.getState().syncAll(), SYNC_INTERVAL_MS);
    void updateBadge();
    return () => clearInterval(timer);
  }, [isAuthenticated, syncs]);

  useEffect(() => {
    if (syncs && isAuthenticated) void updateBadge();
  }, [isAuthenticated, syncs]);
}

/**
 * Tells the shell once, after the main window has painted its first view (the
 * sign-in view or the lists), so that the hidden windows' pages, which share
 * the main page's engine, start only then.
 */
export function useMainViewShown(isShown: boolean): void {
  const told = useRef(false);
  useEffect(() => {
    if (!isShown || told.current) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // The frame that shows the view is painted after this callback; the
    // timer runs after that paint.
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => {
        told.current = true;
        getApi()
          .mainViewShown()
          .catch((failure: unknown) => console.error('Failed to announce the main view:', failure));
      });
    });
    return () => {
      cancelAnimationFrame(frame);
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [isShown]);
}

/**
 * Gives up a browser sign-in that the user has left: when the window has the
 * focus again (the user came back from the browser) or after a bounded wait,
 * the sign-in view shows its button again instead of loading for good.
 */
export function useSignInWait(): void {
  const isAwaitingSignIn = useAuthStore((s) => s.isAwaitingSignIn);
  useEffect(() => {
    if (!isAwaitingSignIn) return;
    const end = () => useAuthStore.getState().endSignInWait();
    const timer = setTimeout(end, SIGN_IN_WAIT_MS);
    window.addEventListener('focus', end);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('focus', end);
    };
  }, [isAwaitingSignIn]);
}
