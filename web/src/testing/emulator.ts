// Starts the local emulator of Google Tasks and the web service inside the test
// process, on a free loopback port. Tests reach it over real HTTP.
import { startEmulator } from '../../../emulator/src/server';
import type { Emulator } from '../../../emulator/src/server';
import type { Seed } from '../../../emulator/src/state';
import type { Fault, LoggedRequest } from '../../../emulator/src/control';

export type { Emulator, Fault, LoggedRequest, Seed };

export interface TestEmulator {
  emulator: Emulator;
  url: string;
  /** Root of the emulated Tasks API, for `new GoogleTasksClient({ baseURL })`. */
  tasksApiUrl: string;
  userInfoUrl: string;
  /** Replaces the world and forgets faults and the request log. */
  reset(seed?: Seed): Promise<void>;
  /** Issues a signed-in token pair, as the sign-in page would. */
  signIn(): Promise<{ accessToken: string; refreshToken: string; expiresIn: number; callbackUrl: string }>;
  addFaults(...faults: Fault[]): Promise<void>;
  expireTokens(): Promise<void>;
  requests(): Promise<LoggedRequest[]>;
  control(method: string, action: string, body?: unknown): Promise<unknown>;
  close(): Promise<void>;
}

export async function startTestEmulator(seed?: Seed): Promise<TestEmulator> {
  const emulator = await startEmulator({ seed });
  const control = async (method: string, action: string, body?: unknown) => {
    const response = await fetch(`${emulator.url}/__control/${action}`, {
      method,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`Emulator control ${method} ${action} answered ${response.status}`);
    const text = await response.text();
    return text ? (JSON.parse(text) as unknown) : undefined;
  };
  return {
    emulator,
    url: emulator.url,
    tasksApiUrl: `${emulator.url}/tasks/v1`,
    userInfoUrl: `${emulator.url}/oauth2/v2/userinfo`,
    reset: async (next = {}) => {
      await control('POST', 'reset', next);
    },
    signIn: async () => {
      const answer = (await control('POST', 'tokens')) as Record<string, string | number>;
      return {
        accessToken: String(answer.access_token),
        refreshToken: String(answer.refresh_token),
        expiresIn: Number(answer.expires_in),
        callbackUrl: String(answer.callbackUrl),
      };
    },
    addFaults: async (...faults) => {
      await control('POST', 'faults', { faults });
    },
    expireTokens: async () => {
      await control('POST', 'expire-tokens', {});
    },
    requests: async () => (await control('GET', 'requests')) as LoggedRequest[],
    control,
    close: () => emulator.close(),
  };
}
