// The records that the native side keeps for the pages. They cross the command
// channel as JSON with camelCase keys; an absent optional field travels as null.

export interface UserInfo {
  email: string;
  name: string;
  picture?: string | null;
}

export interface AuthData {
  accessToken: string | null;
  refreshToken: string | null;
  expiresAt: number | null;
  user: UserInfo | null;
  isDemoMode: boolean;
}

/** Google task-list and task objects are opaque to the native side. */
export interface CacheData {
  taskLists: unknown[];
  tasks: Record<string, unknown[]>;
  lastSync: number;
}

export interface GeneralPreferences {
  language: string;
  theme: string;
  launchAtLogin: boolean;
}

export interface ShortcutPreferences {
  quickAdd: string;
  toggleMainWindow: string;
}

export interface NotificationPreferences {
  enabled: boolean;
}

export interface MenuBarPreferences {
  enabled: boolean;
  showBadge: boolean;
  badgeType: string;
}

export interface Preferences {
  general: GeneralPreferences;
  shortcuts: ShortcutPreferences;
  notifications: NotificationPreferences;
  menuBar: MenuBarPreferences;
}

/** What the handler of `onOAuthCallback` receives; `expiresIn` is in seconds. */
export interface OAuthCallbackPayload {
  accessToken: string;
  refreshToken: string;
  expiresIn: number;
}

/**
 * The answer of the update check. On success every field but `error` is set; on
 * failure only `hasUpdate` (false), `currentVersion` and `error`.
 */
export interface UpdateCheckResult {
  hasUpdate: boolean;
  currentVersion: string;
  latestVersion?: string;
  downloadUrl?: string;
  releaseNotes?: string;
  error?: string;
}

export interface UpdateDownloadState {
  status: 'idle';
  progress: null;
  downloadedPath: null;
  latestVersion: null;
  error: null;
}
