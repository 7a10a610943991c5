import { PROFILE, WEB_SERVICE_BASE_URL } from '../settings';
import type { UpdateCheckResult } from './records';
import { compareVersions } from './versions';

interface VersionFile {
  version: string;
  downloadUrl: string;
  releaseNotes: string;
}

function readVersionFile(body: unknown): VersionFile {
  const file = (typeof body === 'object' && body !== null ? body : {}) as Record<string, unknown>;
  if (typeof file.version !== 'string') throw new Error('The version file names no version');
  const text = (value: unknown) => (typeof value === 'string' ? value : '');
  return { version: file.version, downloadUrl: text(file.downloadUrl), releaseNotes: text(file.releaseNotes) };
}

/**
 * Whether the version file's download address may be handed to the system's
 * opener. The file comes from the network, and the opener takes far more than
 * web pages (a `mailto:` that attaches a file, another program's scheme), so
 * only an `https` address is opened; a development build also opens plain
 * `http` on loopback, where its emulator serves.
 */
export function isDownloadAddress(text: string | undefined, profile: string = PROFILE): boolean {
  if (!text) return false;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  if (url.protocol === 'https:') return true;
  return profile === 'development' && url.protocol === 'http:' && url.hostname === '127.0.0.1';
}

/**
 * Compares the running version with the web service's version file. Never fails
 * for a refused or unreadable file: the answer then carries `error`. It fails
 * only when the running version cannot be read at all.
 */
export async function checkForUpdates(
  getAppVersion: () => Promise<string>,
  webServiceBaseUrl: string = WEB_SERVICE_BASE_URL,
): Promise<UpdateCheckResult> {
  try {
    const currentVersion = await getAppVersion();
    // The page's own fetch: no time-out, no retry and no authorization header.
    const response = await fetch(`${webServiceBaseUrl}/download/version.json`, { cache: 'no-store' });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    const file = readVersionFile(await response.json());
    return {
      hasUpdate: compareVersions(file.version, currentVersion) > 0,
      currentVersion,
      latestVersion: file.version,
      downloadUrl: file.downloadUrl,
      releaseNotes: file.releaseNotes,
    };
  } catch (failure) {
    const currentVersion = await getAppVersion();
    const message = failure instanceof Error && failure.message ? failure.message : 'Failed to check for updates';
    return { hasUpdate: false, currentVersion, error: message };
  }
}

/**
 * Runs the update service's own check and, when it offers an update, downloads
 * and installs it. The update client is loaded only here, so pages that never
 * install carry none of it. Every failure reaches the caller.
 */
export async function installPendingUpdate(): Promise<void> {
  const { check } = await import('../updater');
  const update = await check();
  if (update) await update.downloadAndInstall();
}
