import type {
  AuthData,
  CacheData,
  OAuthCallbackPayload,
  Preferences,
  UpdateCheckResult,
  UpdateDownloadState,
} from './records';

/** Ends a listener's registration. */
export type StopListening = () => void;

/**
 * The API object of a page: one member per native command the interface uses,
 * one listener per event it hears, and the update check. Commands complete with
 * their answer (nothing for commands that answer null); a rejection reaches the
 * caller unchanged as its text.
 */
export interface ZorvikApi {
  closeQuickAdd(): Promise<void>;
  getAppVersion(): Promise<string>;
  openExternal(url: string): Promise<void>;
  startOAuth(): Promise<void>;
  cache: {
    get(): Promise<CacheData>;
    set(cache: CacheData): Promise<void>;
    setTaskLists(taskLists: unknown[]): Promise<void>;
    setTasks(listId: string, tasks: unknown[]): Promise<void>;
    updateSyncTime(): Promise<void>;
    clear(): Promise<void>;
  };
  preferences: {
    get(): Promise<Preferences>;
    set(preferences: Preferences): Promise<void>;
    /** Resets to the defaults and completes with the preferences read back. */
    reset(): Promise<Preferences>;
    onChange(handler: (preferences: Preferences) => void): StopListening;
  };
  auth: {
    get(): Promise<AuthData>;
    set(auth: AuthData): Promise<void>;
    clear(): Promise<void>;
  };
  showNotification(title: string, body: string): Promise<void>;
  closePreferences(): Promise<void>;
  openPreferences(): Promise<void>;
  closeTrayWindow(): Promise<void>;
  openMainWindow(): Promise<void>;
  performLogout(): Promise<void>;
  setLaunchAtLogin(enabled: boolean): Promise<void>;
  /** Tells the shell that the main window has drawn its first view; the hidden windows' pages load after it. */
  mainViewShown(): Promise<void>;

  /** Does nothing: no badge is shown anywhere. */
  updateBadge(count: number): Promise<void>;
  checkForUpdates(): Promise<UpdateCheckResult>;
  getUpdateDownloadState(): Promise<UpdateDownloadState>;
  installPendingUpdate(): Promise<void>;
  skipUpdateVersion(version: string): Promise<void>;

  onOAuthCallback(handler: (payload: OAuthCallbackPayload) => void): StopListening;
  onOAuthError(handler: (payload: unknown) => void): StopListening;
  onSelectTask(handler: (taskId: unknown) => void): StopListening;
  onOpenPreferences(handler: () => void): StopListening;
  onLogout(handler: () => void): StopListening;
  onUpdateDownloadProgress(handler: (progress: unknown) => void): StopListening;
}

/** Outside the shell there is no sign-in record, so the mock has no `auth` group. */
export type MockApi = Omit<ZorvikApi, 'auth'>;

export const IDLE_DOWNLOAD_STATE: UpdateDownloadState = {
  status: 'idle',
  progress: null,
  downloadedPath: null,
  latestVersion: null,
  error: null,
};
