// The page side of the shell's script interface. The desktop shell injects
// `window.__ZORVIK__` into the top frame of every page before any script runs;
// this module is the only code that touches it.

export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type Unlisten = () => void;

interface ShellScriptInterface {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __ZORVIK__?: ShellScriptInterface;
  }
}

/** Whether the page runs inside the desktop shell. */
export function hasShell(): boolean {
  return typeof window !== 'undefined' && window.__ZORVIK__ !== undefined;
}

function shell(): ShellScriptInterface {
  const api = typeof window === 'undefined' ? undefined : window.__ZORVIK__;
  if (!api) throw new Error('The desktop shell is not available');
  return api;
}

/**
 * Calls a native command. Completes with the command's decoded JSON answer, or
 * fails with its rejection text unchanged.
 */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return shell().invoke(cmd, args) as Promise<T>;
}

/** Registers a handler for an event sent to any window; completes with the stop operation. */
export function listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): Promise<Unlisten> {
  return shell().listen(event, handler as (event: ShellEvent) => void);
}
