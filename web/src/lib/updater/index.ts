import { invoke } from '../bridge/shell';

// The update client, loaded on demand by the install path only. It asks the
// shell's update service, which knows the endpoint and the signing key.

export interface Update {
  version: string;
  downloadAndInstall(): Promise<void>;
}

/** Answers the update that the service offers, or null when there is none. */
export async function check(): Promise<Update | null> {
  const offered = await invoke<{ version?: string } | null>('plugin:updater|check');
  if (!offered) return null;
  return {
    version: String(offered.version ?? ''),
    downloadAndInstall: async () => {
      await invoke('plugin:updater|download_and_install');
    },
  };
}
