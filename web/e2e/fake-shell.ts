// The page side of the fake desktop shell. `installFakeShell` runs in the page as
// an init script (Playwright serialises it), before any of the page's own code,
// and provides `window.__ZORVIK__` the way the GTK backend does. It keeps the
// three native records like the shell does, so a page that writes a record and
// reads it back sees its write, and "preferences-changed" follows a
// preferences_set exactly as the native command emits it.

export type FakeAnswer =
  | { kind: 'value'; value: unknown }
  | { kind: 'reject'; text: string }
  | { kind: 'pending' };

export interface FakeShellConfig {
  answers: Record<string, FakeAnswer>;
  records: { auth: unknown; preferences: unknown; cache: unknown };
  defaults: { auth: unknown; preferences: unknown; cache: unknown };
}

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface FakeShellControl {
  calls: FakeCall[];
  emit(event: string, payload: unknown): number;
  setAnswer(cmd: string, answer: FakeAnswer | null): void;
  listening(event: string): number;
  records: FakeShellConfig['records'];
}

declare global {
  interface Window {
    __ZORVIK_FAKE__?: FakeShellControl;
  }
}

export function installFakeShell(config: FakeShellConfig): void {
  const copy = <T>(value: T): T => (value === undefined ? value : JSON.parse(JSON.stringify(value)));
  const answers: Record<string, FakeAnswer> = { ...config.answers };
  const records = copy(config.records);
  const calls: FakeCall[] = [];
  const listeners = new Map<string, Map<number, (e: { event: string; id: number; payload: unknown }) => void>>();
  let nextEventId = 1;

  const emit = (event: string, payload: unknown): number => {
    const handlers = [...(listeners.get(event)?.values() ?? [])];
    const id = nextEventId++;
    for (const handler of handlers) handler({ event, id, payload: copy(payload) });
    return handlers.length;
  };

  // What the shell's record commands do with their records.
  const recordCommands: Record<string, (args: Record<string, unknown>) => unknown> = {
    auth_get: () => records.auth,
    auth_set: (args) => void (records.auth = args.auth),
    auth_clear: () => void (records.auth = copy(config.defaults.auth)),
    preferences_get: () => records.preferences,
    preferences_set: (args) => {
      records.preferences = args.preferences;
      emit('preferences-changed', records.preferences);
    },
    preferences_reset: () => void (records.preferences = copy(config.defaults.preferences)),
    cache_get: () => records.cache,
    cache_set: (args) => void (records.cache = args.cache),
    cache_clear: () => void (records.cache = copy(config.defaults.cache)),
    perform_logout: () => {
      records.auth = copy(config.defaults.auth);
      records.cache = copy(config.defaults.cache);
      emit('logout', null);
    },
  };

  window.__ZORVIK_FAKE__ = {
    calls,
    records,
    emit,
    setAnswer(cmd, answer) {
      if (answer === null) delete answers[cmd];
      else answers[cmd] = answer;
    },
    listening: (event) => listeners.get(event)?.size ?? 0,
  };

  // The page's own bridge declares the type of this global; the fake only has to match it.
  (window as unknown as { __ZORVIK__: unknown }).__ZORVIK__ = {
    invoke(cmd: string, args: Record<string, unknown> = {}) {
      calls.push({ cmd, args: copy(args) });
      const answer = answers[cmd];
      if (answer?.kind === 'reject') return Promise.reject(answer.text);
      if (answer?.kind === 'pending') return new Promise(() => {});
      if (answer?.kind === 'value') return Promise.resolve(copy(answer.value));
      const record = recordCommands[cmd];
      return Promise.resolve(record ? copy(record(args) ?? null) : null);
    },
    listen(event: string, handler: (e: { event: string; id: number; payload: unknown }) => void) {
      const id = nextEventId++;
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event)!.set(id, handler);
      return Promise.resolve(() => void listeners.get(event)?.delete(id));
    },
  };
}
