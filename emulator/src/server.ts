import { createServer } from 'node:http';
import type { IncomingMessage, Server, ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { Control, CONTROL_PREFIX } from './control.ts';
import { answerPreflight, applyCors, HttpFailure, NO_CACHING, sendGoogleError } from './http.ts';
import { EmulatorState } from './state.ts';
import type { Seed } from './state.ts';
import { answerUserInfo, routeTasksApi, TASKS_PREFIX, USER_INFO_PATH } from './tasks-api.ts';
import { routeWebService } from './web-service.ts';

export interface EmulatorOptions {
  /** 0 (the default) picks a free port. */
  port?: number;
  /** Loopback only by default; the emulator is not meant for other machines. */
  host?: string;
  seed?: Seed;
  clock?: () => number;
}

export interface Emulator {
  /** The origin, e.g. "http://127.0.0.1:41234"; the Tasks API lives under `${url}/tasks/v1`. */
  url: string;
  state: EmulatorState;
  control: Control;
  close(): Promise<void>;
}

async function handle(state: EmulatorState, control: Control, request: IncomingMessage, response: ServerResponse) {
  const url = new URL(request.url ?? '/', 'http://emulator.invalid');
  const method = request.method ?? 'GET';
  if (url.pathname.startsWith(`${CONTROL_PREFIX}/`)) return control.route(request, response, url);
  if (method === 'OPTIONS') return answerPreflight(request, response);

  const entry = { method, path: url.pathname, search: url.search, authorized: Boolean(request.headers.authorization) };
  control.requests.push(entry);
  response.on('finish', () => Object.assign(entry, { status: response.statusCode }));
  applyCors(request, response);

  const tasksApi = url.pathname === TASKS_PREFIX || url.pathname.startsWith(`${TASKS_PREFIX}/`);
  const userInfo = url.pathname === USER_INFO_PATH;
  // Set before anything answers, so that failures and played faults of these
  // endpoints carry it too; a fault that names its own Cache-Control wins.
  if (tasksApi || userInfo) response.setHeader('Cache-Control', NO_CACHING);

  const fault = control.takeFault(method, url.pathname, url.search);
  if (fault && (await control.play(fault, request, response))) return;

  if (tasksApi) return routeTasksApi(state, request, response, url);
  if (userInfo && method === 'GET') return answerUserInfo(state, request, response);
  if (await routeWebService(state, request, response, url)) return;
  throw new HttpFailure(404, 'Not found', 'notFound');
}

/** Starts the emulator on loopback and completes once it listens. */
export async function startEmulator(options: EmulatorOptions = {}): Promise<Emulator> {
  let origin = '';
  const state = new EmulatorState(() => origin, options.clock);
  state.load(options.seed ?? {});
  const control = new Control(state);

  const server: Server = createServer((request, response) => {
    handle(state, control, request, response).catch((failure: unknown) => {
      // A client that went away in the middle of its request (a page that
      // reloaded, a program that ended) is no failure of the emulator's, and
      // nobody is left to answer.
      if (request.destroyed && !request.complete) {
        response.destroy();
        return;
      }
      if (response.headersSent) {
        response.destroy();
        return;
      }
      const known = failure instanceof HttpFailure ? failure : new HttpFailure(500, 'Internal error', 'backendError');
      // One line, and without the query: a terminal shows it beside the
      // program's own lines, and a query may carry a token.
      if (!(failure instanceof HttpFailure)) {
        const path = (request.url ?? '').split('?')[0];
        console.error(`[emulator] Request failed: ${request.method} ${path}: ${failure instanceof Error ? failure.message : String(failure)}`);
      }
      sendGoogleError(response, known);
    });
  });
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port ?? 0, options.host ?? '127.0.0.1', () => resolve());
  });
  const address = server.address() as AddressInfo;
  const host = address.family === 'IPv6' ? `[${address.address}]` : address.address;
  origin = `http://${host}:${address.port}`;
  return {
    url: origin,
    state,
    control,
    close: () =>
      new Promise<void>((resolve, reject) => {
        server.close((error) => (error ? reject(error) : resolve()));
        server.closeAllConnections();
      }),
  };
}
