import type { IncomingMessage, ServerResponse } from 'node:http';

// Small helpers for answering the way Google's endpoints answer.

export const MAX_BODY_BYTES = 1 << 20;

export class HttpFailure extends Error {
  constructor(
    readonly status: number,
    message: string,
    readonly reason = 'invalid',
  ) {
    super(message);
  }
}

const STATUS_TEXT: Record<number, string> = {
  400: 'INVALID_ARGUMENT',
  401: 'UNAUTHENTICATED',
  403: 'PERMISSION_DENIED',
  404: 'NOT_FOUND',
  408: 'DEADLINE_EXCEEDED',
  429: 'RESOURCE_EXHAUSTED',
  500: 'INTERNAL',
  502: 'UNAVAILABLE',
  503: 'UNAVAILABLE',
  504: 'DEADLINE_EXCEEDED',
};

/** The reasons of Google's rate-limit answers (403 as well as 429), which Google files under `usageLimits`. */
export const RATE_LIMIT_REASONS = ['rateLimitExceeded', 'userRateLimitExceeded'];

/** Google's error body: {"error":{"code","message","errors","status"}}. */
export function googleErrorBody(status: number, message: string, reason = 'invalid'): unknown {
  const domain = RATE_LIMIT_REASONS.includes(reason) ? 'usageLimits' : 'global';
  return {
    error: {
      code: status,
      message,
      errors: [{ message, domain, reason }],
      status: STATUS_TEXT[status] ?? 'UNKNOWN',
    },
  };
}

/**
 * What Google's API servers send with their authorised JSON answers. Without
 * it a web engine may answer a repeated read of a list from its own cache
 * and show data that the service has since changed.
 */
export const NO_CACHING = 'no-cache, no-store, max-age=0, must-revalidate';

export function sendJson(response: ServerResponse, status: number, body: unknown, headers: Record<string, string> = {}): void {
  const text = JSON.stringify(body);
  response.writeHead(status, {
    ...headers,
    'Content-Type': 'application/json; charset=UTF-8',
    'Content-Length': Buffer.byteLength(text),
  });
  response.end(text);
}

export function sendEmpty(response: ServerResponse, status = 204): void {
  response.writeHead(status);
  response.end();
}

export function sendGoogleError(response: ServerResponse, failure: HttpFailure): void {
  const headers: Record<string, string> =
    failure.status === 401 ? { 'WWW-Authenticate': 'Bearer realm="https://accounts.google.com/"' } : {};
  sendJson(response, failure.status, googleErrorBody(failure.status, failure.message, failure.reason), headers);
}

export function sendHtml(response: ServerResponse, status: number, html: string): void {
  response.writeHead(status, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': Buffer.byteLength(html) });
  response.end(html);
}

export async function readBody(request: IncomingMessage): Promise<string> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of request) {
    size += (chunk as Buffer).length;
    if (size > MAX_BODY_BYTES) throw new HttpFailure(413, 'Request body too large');
    chunks.push(chunk as Buffer);
  }
  return Buffer.concat(chunks).toString('utf8');
}

/** Reads a JSON object body; an empty body reads as {}. */
export async function readJsonObject(request: IncomingMessage): Promise<Record<string, unknown>> {
  const text = await readBody(request);
  if (text.trim() === '') return {};
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new HttpFailure(400, 'Invalid JSON payload received.', 'parseError');
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new HttpFailure(400, 'Invalid JSON payload received. Expected an object.', 'parseError');
  }
  return value as Record<string, unknown>;
}

/**
 * Cross-origin answers as Google's APIs give them to bearer requests: the caller's
 * origin is echoed, the preflight allows the requested method and headers, and
 * Retry-After is exposed so a page can honour it.
 */
export function applyCors(request: IncomingMessage, response: ServerResponse): void {
  const origin = request.headers.origin;
  if (!origin) return;
  response.setHeader('Access-Control-Allow-Origin', origin);
  response.setHeader('Vary', 'Origin');
  response.setHeader('Access-Control-Expose-Headers', 'Retry-After, Content-Type, Date, ETag');
}

export function answerPreflight(request: IncomingMessage, response: ServerResponse): void {
  applyCors(request, response);
  const method = request.headers['access-control-request-method'];
  const headers = request.headers['access-control-request-headers'];
  response.setHeader('Access-Control-Allow-Methods', method ?? 'GET, POST, PUT, PATCH, DELETE');
  if (headers) response.setHeader('Access-Control-Allow-Headers', headers);
  response.setHeader('Access-Control-Max-Age', '3600');
  sendEmpty(response, 204);
}
