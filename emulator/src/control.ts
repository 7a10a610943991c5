import type { IncomingMessage, ServerResponse } from 'node:http';
import { googleErrorBody, HttpFailure, RATE_LIMIT_REASONS, readBody, readJsonObject, sendEmpty, sendJson } from './http.ts';
import type { EmulatorState, Seed, UpdateRelease, UserRecord } from './state.ts';
import { signInCallbackUrl } from './web-service.ts';

// The control endpoint under "/__control", used only by tests: inject faults,
// expire tokens, issue tokens, replace the world and look at it.

export const CONTROL_PREFIX = '/__control';

/** One injected fault; it answers the next `times` requests that match it. */
export interface Fault {
  method?: string;
  /** Matches every path that starts with this text. */
  path?: string;
  /** Matches only requests whose query (from "?" on) holds this text, e.g. "pageToken=". */
  query?: string;
  times?: number;
  status?: number;
  headers?: Record<string, string>;
  body?: unknown;
  /**
   * The `reason` of the default error body. "rateLimitExceeded" and
   * "userRateLimitExceeded" give Google's rate-limit body ("Rate Limit
   * Exceeded", domain "usageLimits"), as Google sends with a 403.
   */
  reason?: string;
  /** Holds the answer back this long; with no status the request then goes on normally. */
  delayMs?: number;
  /** Closes the connection without an answer. */
  drop?: boolean;
  /** Carries the request out, then cuts its answer off after the headers: an answer lost on the way. */
  dropAnswer?: boolean;
}

export interface LoggedRequest {
  method: string;
  path: string;
  search: string;
  authorized: boolean;
  status?: number;
}

export class Control {
  faults: (Fault & { times: number })[] = [];
  requests: LoggedRequest[] = [];

  constructor(private readonly state: EmulatorState) {}

  /** Takes the first fault that matches the request, spending one of its uses. */
  takeFault(method: string, path: string, search = ''): Fault | undefined {
    const index = this.faults.findIndex(
      (fault) =>
        (!fault.method || fault.method.toUpperCase() === method) &&
        (!fault.path || path.startsWith(fault.path)) &&
        (!fault.query || search.includes(fault.query)),
    );
    if (index < 0) return undefined;
    const fault = this.faults[index];
    fault.times -= 1;
    if (fault.times <= 0) this.faults.splice(index, 1);
    return fault;
  }

  /** Plays a fault. Answers true when the request has been answered (or dropped). */
  async play(fault: Fault, request: IncomingMessage, response: ServerResponse): Promise<boolean> {
    if (fault.delayMs) await new Promise((resolve) => setTimeout(resolve, fault.delayMs));
    if (fault.drop) {
      request.socket.destroy();
      return true;
    }
    if (fault.dropAnswer) {
      // The request goes on and changes the world; its answer is cut off after
      // the status line and headers. (A connection closed before any byte of
      // the answer is one that browsers re-send a request on by themselves, as
      // a kept-alive connection the server closed just then.)
      response.end = (() => {
        response.flushHeaders();
        request.socket.end();
        return response;
      }) as typeof response.end;
      return false;
    }
    if (fault.status === undefined) return false;
    const reason = fault.reason ?? 'backendError';
    const message = RATE_LIMIT_REASONS.includes(reason) ? 'Rate Limit Exceeded' : `Injected fault ${fault.status}`;
    const body = fault.body ?? googleErrorBody(fault.status, message, reason);
    sendJson(response, fault.status, body, fault.headers ?? {});
    return true;
  }

  private addFaults(body: Record<string, unknown>): void {
    const list = Array.isArray(body.faults) ? (body.faults as Fault[]) : [body as Fault];
    for (const fault of list) this.faults.push({ ...fault, times: fault.times ?? 1 });
  }

  async route(request: IncomingMessage, response: ServerResponse, url: URL): Promise<void> {
    const action = `${request.method} ${url.pathname.slice(CONTROL_PREFIX.length)}`;
    const state = this.state;
    switch (action) {
      case 'GET /state':
        return sendJson(response, 200, state.dump());
      case 'POST /reset': {
        const text = await readBody(request);
        state.load(text.trim() ? (JSON.parse(text) as Seed) : {});
        this.faults = [];
        this.requests = [];
        return sendEmpty(response);
      }
      case 'POST /faults':
        this.addFaults(await readJsonObject(request));
        return sendEmpty(response);
      case 'DELETE /faults':
        this.faults = [];
        return sendEmpty(response);
      case 'POST /expire-tokens': {
        const body = await readJsonObject(request);
        state.expireAccessTokens(typeof body.accessToken === 'string' ? body.accessToken : undefined);
        return sendEmpty(response);
      }
      case 'POST /tokens': {
        const callbackUrl = signInCallbackUrl(state);
        const query = new URL(callbackUrl).searchParams;
        return sendJson(response, 200, {
          access_token: query.get('access_token'),
          refresh_token: query.get('refresh_token'),
          expires_in: Number(query.get('expires_in')),
          callbackUrl,
        });
      }
      case 'GET /requests':
        return sendJson(response, 200, this.requests);
      case 'DELETE /requests':
        this.requests = [];
        return sendEmpty(response);
      case 'PUT /version': {
        const body = await readJsonObject(request);
        state.version = { status: typeof body.status === 'number' ? body.status : 200, body: body.body ?? null };
        return sendEmpty(response);
      }
      case 'PUT /update':
        state.update = (JSON.parse((await readBody(request)) || 'null') as UpdateRelease | null) ?? null;
        return sendEmpty(response);
      case 'PUT /user':
        state.user = (await readJsonObject(request)) as unknown as UserRecord;
        return sendEmpty(response);
      case 'PUT /config': {
        const body = await readJsonObject(request);
        if (typeof body.accessTokenLifetimeSeconds === 'number') state.accessTokenLifetimeSeconds = body.accessTokenLifetimeSeconds;
        if (body.pageOrder === 'position' || body.pageOrder === 'reversed') state.pageOrder = body.pageOrder;
        return sendEmpty(response);
      }
      case 'POST /complete-in-google': {
        // What Google's web and phone apps do when the user ticks a task off.
        const body = await readJsonObject(request);
        const task = state.findTask(String(body.listId), String(body.taskId));
        if (!task) throw new HttpFailure(404, 'No such task');
        state.completeInGoogleApps(task);
        return sendJson(response, 200, task);
      }
      default:
        throw new HttpFailure(404, `No control action ${action}`);
    }
  }
}
