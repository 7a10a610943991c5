import { useEffect, useState } from 'react';

import { useAuthStore } from '@/stores/auth-store';
import { useTaskStore } from '@/stores/task-store';

/**
 * The start-up of the small windows' views: the sign-in is checked before the
 * cached lists are read, so the view knows both when it answers ready. Adds
 * wait for ready, since a task added to a list the store has not loaded yet
 * would land in whatever list happened to be first.
 */
export function useViewStart(): boolean {
  const [ready, setReady] = useState(false);
  useEffect(() => {
    let alive = true;
    void (async () => {
      useAuthStore.getState().initializeTokenRefresh();
      await useAuthStore.getState().checkAuth();
      await useTaskStore.getState().loadFromCache();
      if (alive) setReady(true);
    })();
    return () => {
      alive = false;
    };
  }, []);
  return ready;
}
