import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { httpOrigins } from '../build/page-policy';

export type Profile = 'release' | 'development';

export const WEB_DIR = resolve(import.meta.dirname, '..');
export const REPO_DIR = resolve(WEB_DIR, '..');
export const ARTIFACTS_DIR = resolve(REPO_DIR, 'artifacts');

/** Where the browser tests' own build of the page for a profile lands. */
export function builtPageDir(profile: Profile): string {
  return resolve(REPO_DIR, 'build', 'e2e', `web-${profile}`);
}

/** The loopback origins a development build talks to (the emulator's default address). */
export function developmentOrigins(): string[] {
  const all = JSON.parse(readFileSync(resolve(REPO_DIR, 'context', 'settings.json'), 'utf8')) as Record<
    string,
    Record<string, unknown>
  >;
  const origins = new Set<string>();
  for (const value of Object.values(all.development)) {
    if (typeof value === 'string' && value.startsWith('http://')) origins.add(new URL(value).origin);
  }
  return [...origins];
}

/**
 * Whether the development build's page policy lets it reach the emulator's address: the
 * emulator's hosts on any port, as the build's page policy writes them.
 */
export function developmentPolicyAllowsEmulator(): boolean {
  const page = resolve(builtPageDir('development'), 'index.html');
  if (!existsSync(page)) return false;
  const html = readFileSync(page, 'utf8');
  return httpOrigins({ ...developmentOrigins() }).every((source) => html.includes(source));
}

/** Fails with its reason where the development build cannot reach the emulator, so its tests never skip unseen. */
export function expectDevelopmentPolicyAllowsEmulator(): void {
  if (!developmentPolicyAllowsEmulator()) {
    const sources = httpOrigins({ ...developmentOrigins() }).join(' ');
    throw new Error(`the development build's page policy does not admit the emulator (${sources})`);
  }
}
