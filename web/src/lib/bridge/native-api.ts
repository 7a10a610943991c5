import type { StopListening, ZorvikApi } from './api-types';
import { IDLE_DOWNLOAD_STATE } from './api-types';
import { toCamelCaseKeys } from './keys';
import { parseOAuthCallback } from './oauth-callback';
import type { AuthData, CacheData, Preferences } from './records';
import { invoke, listen } from './shell';
import { checkForUpdates, installPendingUpdate } from './updates';

async function command(cmd: string, args?: Record<string, unknown>): Promise<void> {
  await invoke(cmd, args);
}

async function record<T>(cmd: string): Promise<T> {
  return toCamelCaseKeys<T>(await invoke(cmd));
}

/**
 * Registers for an event and answers the stop operation at once. Stopping
 * before the shell has confirmed the registration ends it as soon as it does;
 * until then the handler is already muted.
 */
function listenFor(event: string, handler: (payload: unknown) => void): StopListening {
  let stopped = false;
  const registration = listen(event, (message) => {
    if (!stopped) handler(message.payload);
  });
  registration.catch((failure: unknown) => console.error(`[bridge] Failed to listen for ${event}:`, failure));
  return () => {
    if (stopped) return;
    stopped = true;
    registration.then((unlisten) => unlisten(), () => undefined);
  };
}

const getAppVersion = () => invoke<string>('get_app_version');
const getPreferences = () => record<Preferences>('preferences_get');

export const nativeApi: ZorvikApi = {
  closeQuickAdd: () => command('close_quick_add'),
  getAppVersion,
  openExternal: (url) => command('open_external', { url }),
  startOAuth: () => command('start_oauth'),
  cache: {
    get: () => record<CacheData>('cache_get'),
    set: (cache) => command('cache_set', { cache }),
    setTaskLists: (taskLists) => command('cache_set_task_lists', { taskLists }),
    setTasks: (listId, tasks) => command('cache_set_tasks', { listId, tasks }),
    updateSyncTime: () => command('cache_update_sync_time'),
    clear: () => command('cache_clear'),
  },
  preferences: {
    get: getPreferences,
    set: (preferences) => command('preferences_set', { preferences }),
    reset: async () => {
      await command('preferences_reset');
      return getPreferences();
    },
    onChange: (handler) => listenFor('preferences-changed', (payload) => handler(toCamelCaseKeys<Preferences>(payload))),
  },
  auth: {
    get: () => record<AuthData>('auth_get'),
    set: (auth) => command('auth_set', { auth }),
    clear: () => command('auth_clear'),
  },
  showNotification: (title, body) => command('show_notification', { title, body }),
  closePreferences: () => command('close_preferences'),
  openPreferences: () => command('open_preferences'),
  closeTrayWindow: () => command('close_tray_window'),
  openMainWindow: () => command('open_main_window'),
  performLogout: () => command('perform_logout'),
  setLaunchAtLogin: (enabled) => command('set_launch_at_login', { enabled }),
  mainViewShown: () => command('plugin:event|emit', { event: 'main-view-shown' }),

  updateBadge: async () => undefined,
  checkForUpdates: () => checkForUpdates(getAppVersion),
  getUpdateDownloadState: async () => ({ ...IDLE_DOWNLOAD_STATE }),
  installPendingUpdate,
  skipUpdateVersion: async () => undefined,

  onOAuthCallback: (handler) =>
    listenFor('oauth-callback', (payload) => {
      let parsed;
      try {
        parsed = parseOAuthCallback(String(payload));
      } catch (failure) {
        console.error('[bridge] Ignored a sign-in callback that is not a URL:', failure);
        return;
      }
      handler(parsed);
    }),
  onOAuthError: (handler) => listenFor('oauth-error', handler),
  onSelectTask: (handler) => listenFor('select-task', handler),
  onOpenPreferences: (handler) => listenFor('open-preferences', () => handler()),
  onLogout: (handler) => listenFor('logout', () => handler()),
  onUpdateDownloadProgress: () => () => undefined,
};
