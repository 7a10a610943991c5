// The page's content-security policy is written once, in index.html, for the
// release build. A development build talks to the local emulator over plain
// http on loopback, on whatever port the program was started with, so it adds
// exactly those hosts, on any port, to connect-src.
import type { Plugin } from 'vite';

const RELEASE_CONNECT_SRC = "connect-src 'self' https:";

/** The hosts of the http addresses of a settings profile (the emulator's), on any port, without duplicates. */
export function httpOrigins(settings: Record<string, unknown>): string[] {
  const origins = new Set<string>();
  for (const value of Object.values(settings)) {
    if (typeof value !== 'string' || !value.startsWith('http://')) continue;
    origins.add(`http://${new URL(value).hostname}:*`);
  }
  return [...origins];
}

/** The page with the extra connect-src origins; the release text is kept when there are none. */
export function withConnectOrigins(html: string, origins: string[]): string {
  if (origins.length === 0) return html;
  if (!html.includes(RELEASE_CONNECT_SRC)) {
    throw new Error(`index.html lacks the policy part "${RELEASE_CONNECT_SRC}"`);
  }
  return html.replace(RELEASE_CONNECT_SRC, `${RELEASE_CONNECT_SRC} ${origins.join(' ')}`);
}

/** The settings' emulator origins go into connect-src for a development build only. */
export function pagePolicy(profile: string, settings: Record<string, unknown>): Plugin {
  const origins = profile === 'development' ? httpOrigins(settings) : [];
  return {
    name: 'zorvik-page-policy',
    transformIndexHtml: (html) => withConnectOrigins(html, origins),
  };
}
