import type { OAuthCallbackPayload } from './records';

/**
 * Reads the sign-in callback URL ("zorvik://oauth/callback?access_token=…").
 * The query is form-encoded: percent-escapes are decoded and "+" reads as a
 * space. A missing or empty `expires_in` means an hour; one without leading
 * digits gives NaN, which the sign-in store turns into "no expiry".
 * Throws when the text is not a URL.
 */
export function parseOAuthCallback(url: string): OAuthCallbackPayload {
  const query = new URL(url).searchParams;
  return {
    accessToken: query.get('access_token') || '',
    refreshToken: query.get('refresh_token') || '',
    expiresIn: Number.parseInt(query.get('expires_in') || '3600', 10),
  };
}
