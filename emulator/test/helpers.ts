import { startEmulator } from '../src/server.ts';
import type { Emulator, EmulatorOptions } from '../src/server.ts';

export interface Session {
  emulator: Emulator;
  token: string;
  refreshToken: string;
  /** Sends a request with the session's bearer token; JSON in and out. */
  call(method: string, path: string, body?: unknown, token?: string | null): Promise<{ status: number; body: any; headers: Headers }>;
  control(method: string, action: string, body?: unknown): Promise<any>;
}

export async function startSession(options: EmulatorOptions = {}): Promise<Session> {
  const emulator = await startEmulator(options);
  const control = async (method: string, action: string, body?: unknown) => {
    const response = await fetch(`${emulator.url}/__control/${action}`, {
      method,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    return text ? JSON.parse(text) : undefined;
  };
  const tokens = await control('POST', 'tokens');
  const call = async (method: string, path: string, body?: unknown, token: string | null = tokens.access_token) => {
    const headers: Record<string, string> = { 'Content-Type': 'application/json' };
    if (token) headers.Authorization = `Bearer ${token}`;
    const response = await fetch(`${emulator.url}${path}`, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    return { status: response.status, body: text ? JSON.parse(text) : undefined, headers: response.headers };
  };
  return { emulator, token: tokens.access_token, refreshToken: tokens.refresh_token, call, control };
}
