import type { MockApi } from './api-types';
import { IDLE_DOWNLOAD_STATE } from './api-types';
import type { Preferences } from './records';

const MOCK_VERSION = '0.9.0';
const nothing = async (): Promise<void> => undefined;
const noListener = () => () => undefined;

/**
 * The API object of a page opened outside the shell (an ordinary browser, the
 * development server): every member answers at once with an empty result.
 */
export function createMockApi(): MockApi {
  return {
    closeQuickAdd: nothing,
    getAppVersion: async () => MOCK_VERSION,
    openExternal: nothing,
    startOAuth: nothing,
    cache: {
      get: async () => ({ taskLists: [], tasks: {}, lastSync: 0 }),
      set: nothing,
      setTaskLists: nothing,
      setTasks: nothing,
      updateSyncTime: nothing,
      clear: nothing,
    },
    preferences: {
      get: async () => ({}) as Preferences,
      set: nothing,
      reset: async () => ({}) as Preferences,
      onChange: noListener,
    },
    showNotification: nothing,
    closePreferences: nothing,
    openPreferences: nothing,
    closeTrayWindow: nothing,
    openMainWindow: nothing,
    performLogout: nothing,
    setLaunchAtLogin: nothing,
    mainViewShown: nothing,
    updateBadge: nothing,
    checkForUpdates: async () => ({ hasUpdate: false, currentVersion: MOCK_VERSION }),
    getUpdateDownloadState: async () => ({ ...IDLE_DOWNLOAD_STATE }),
    installPendingUpdate: nothing,
    skipUpdateVersion: nothing,
    onOAuthCallback: noListener,
    onOAuthError: noListener,
    onSelectTask: noListener,
    onOpenPreferences: noListener,
    onLogout: noListener,
    onUpdateDownloadProgress: noListener,
  };
}
