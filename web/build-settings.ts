import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

// The keys that the page reads from context/settings.json. The native build reads
// the same file, so both sides talk to one web service.
const KEYS = [
  'WEB_SERVICE_BASE_URL',
  'TASKS_API_BASE_URL',
  'USER_INFO_URL',
  'PRODUCT_SITE_URL',
  'SUPPORT_EMAIL',
  'DEMO_EMAIL',
] as const;

/** The settings and the name of the profile they come from. */
export type BuildSettings = Record<(typeof KEYS)[number], string> & { PROFILE: string };

/**
 * Reads the profile named by ZORVIK_PROFILE (release when unset) from
 * context/settings.json. An environment variable ZORVIK_<KEY> replaces one value,
 * so a test build can point the page at an emulator on a port chosen at run time.
 * Throws when the profile is unknown or a key is missing: a page built with a
 * hole in its settings would fail far from the cause.
 */
export function readBuildSettings(env: NodeJS.ProcessEnv = process.env): BuildSettings {
  const file = resolve(import.meta.dirname, '../context/settings.json');
  const profiles = JSON.parse(readFileSync(file, 'utf8')) as Record<string, Record<string, unknown>>;
  const name = env.ZORVIK_PROFILE || 'release';
  const profile = profiles[name];
  if (name === 'comment' || typeof profile !== 'object' || profile === null) {
    throw new Error(`Unknown settings profile "${name}" in ${file}`);
  }
  const settings = { PROFILE: name } as BuildSettings;
  for (const key of KEYS) {
    const value = env[`ZORVIK_${key}`] ?? profile[key];
    if (typeof value !== 'string' || value === '') {
      throw new Error(`Setting ${key} is missing from profile "${name}" in ${file}`);
    }
    settings[key] = value;
  }
  return settings;
}
