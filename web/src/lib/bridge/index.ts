export { getApi, isNativeShell, resetApiForTests, resolveApi, useApi } from './api';
export type { MockApi, StopListening, ZorvikApi } from './api-types';
export { toCamelCaseKeys } from './keys';
export { createMockApi } from './mock-api';
export { nativeApi } from './native-api';
export { parseOAuthCallback } from './oauth-callback';
export type {
  AuthData,
  CacheData,
  GeneralPreferences,
  MenuBarPreferences,
  NotificationPreferences,
  OAuthCallbackPayload,
  Preferences,
  ShortcutPreferences,
  UpdateCheckResult,
  UpdateDownloadState,
  UserInfo,
} from './records';
export { checkForUpdates, installPendingUpdate, isDownloadAddress } from './updates';
export { compareVersions } from './versions';
