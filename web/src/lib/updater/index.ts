// The update client: a thin layer over the shell's update service. The page
// loads it on demand (a separate chunk), only on the install path.
//
// Service commands used:
//   plugin:updater|check                -> null, or { rid, currentVersion, version, date?, body? }
//   plugin:updater|download             { rid } -> null
//   plugin:updater|install              { rid } -> null
//   plugin:updater|download_and_install { rid } -> null
//   plugin:resources|close              { rid } -> null (releases the update's native resource)
import { invoke } from '../bridge/shell';

interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
}

export interface Update {
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | null;
  readonly body: string | null;
  download(): Promise<void>;
  install(): Promise<void>;
  downloadAndInstall(): Promise<void>;
  close(): Promise<void>;
}

function isMetadata(value: unknown): value is UpdateMetadata {
  if (typeof value !== 'object' || value === null) return false;
  const v = value as Record<string, unknown>;
  return typeof v.rid === 'number' && typeof v.version === 'string' && typeof v.currentVersion === 'string';
}

function updateFrom(meta: UpdateMetadata): Update {
  const withResource = (command: string) => () => invoke<null>(`plugin:updater|${command}`, { rid: meta.rid }).then(() => undefined);
  return {
    currentVersion: meta.currentVersion,
    version: meta.version,
    date: meta.date ?? null,
    body: meta.body ?? null,
    download: withResource('download'),
    install: withResource('install'),
    downloadAndInstall: withResource('download_and_install'),
    close: () => invoke<null>('plugin:resources|close', { rid: meta.rid }).then(() => undefined),
  };
}

/**
 * Asks the update service whether a newer release is offered. Resolves with the
 * update, or null when none is; a malformed answer is a failure, not "no update".
 */
export async function check(): Promise<Update | null> {
  const answer = await invoke<unknown>('plugin:updater|check', {});
  if (answer === null || answer === undefined) return null;
  if (!isMetadata(answer)) throw new Error('The update service answered an unreadable update description');
  return updateFrom(answer);
}
