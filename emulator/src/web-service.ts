import type { IncomingMessage, ServerResponse } from 'node:http';
import { HttpFailure, readJsonObject, sendEmpty, sendHtml, sendJson } from './http.ts';
import type { EmulatorState } from './state.ts';

// Zorvik's own web service: the browser sign-in page, token renewal, the
// version file, the update endpoint, and a placeholder product site.

export const CALLBACK_URL = 'zorvik://oauth/callback';

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

/** The callback URL the sign-in ends on, carrying a fresh token pair. */
export function signInCallbackUrl(state: EmulatorState): string {
  const { accessToken, refreshToken, expiresIn } = state.issueTokens();
  const query = new URLSearchParams({
    access_token: accessToken,
    refresh_token: refreshToken,
    expires_in: String(expiresIn),
  });
  return `${CALLBACK_URL}?${query}`;
}

function signInPage(state: EmulatorState): string {
  const target = escapeHtml(signInCallbackUrl(state));
  const who = escapeHtml(state.user.email);
  return `<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><meta http-equiv="refresh" content="0;url=${target}"><title>Sign in to Zorvik</title></head>
<body><p>Signed in as ${who}. Returning to Zorvik…</p><p><a id="continue" href="${target}">Open Zorvik</a></p></body>
</html>
`;
}

async function refresh(state: EmulatorState, request: IncomingMessage, response: ServerResponse): Promise<void> {
  const body = await readJsonObject(request);
  const token = body.refresh_token;
  if (typeof token !== 'string' || token === '') {
    return sendJson(response, 400, { error: 'invalid_request', error_description: 'refresh_token is required' });
  }
  if (!state.refreshTokens.has(token)) {
    return sendJson(response, 401, { error: 'invalid_grant', error_description: 'Unknown refresh token' });
  }
  sendJson(response, 200, {
    access_token: state.issueAccessToken(),
    expires_in: state.accessTokenLifetimeSeconds,
    token_type: 'Bearer',
  });
}

/** "/api/update/{target}/{arch}/{version}": a release newer than `version`, or 204. */
function update(state: EmulatorState, response: ServerResponse, segments: string[], newer: (a: string, b: string) => boolean) {
  if (segments.length !== 3) throw new HttpFailure(404, 'Not found');
  const [, , current] = segments;
  const release = state.update;
  if (!release || !newer(release.version, current)) return sendEmpty(response, 204);
  sendJson(response, 200, release);
}

function versionNewer(a: string, b: string): boolean {
  const left = a.split('.').map((part) => Number(part) || 0);
  const right = b.split('.').map((part) => Number(part) || 0);
  for (let i = 0; i < Math.max(left.length, right.length); i++) {
    const difference = (left[i] ?? 0) - (right[i] ?? 0);
    if (difference !== 0) return difference > 0;
  }
  return false;
}

/** Answers a web-service path, or returns false when the path is not one of them. */
export async function routeWebService(
  state: EmulatorState,
  request: IncomingMessage,
  response: ServerResponse,
  url: URL,
): Promise<boolean> {
  const method = request.method ?? 'GET';
  const path = url.pathname;
  if (path === '/api/auth/google' && method === 'GET') {
    sendHtml(response, 200, signInPage(state));
  } else if (path === '/api/auth/refresh' && method === 'POST') {
    await refresh(state, request, response);
  } else if (path === '/download/version.json' && method === 'GET') {
    sendJson(response, state.version.status, state.version.body, { 'Cache-Control': 'no-store' });
  } else if (path.startsWith('/api/update/') && method === 'GET') {
    update(state, response, path.slice('/api/update/'.length).split('/').filter(Boolean), versionNewer);
  } else if ((path === '/site' || path.startsWith('/site/')) && method === 'GET') {
    sendHtml(response, 200, `<!doctype html><title>Zorvik</title><h1>Zorvik</h1><p>${escapeHtml(path)}</p>`);
  } else {
    return false;
  }
  return true;
}
