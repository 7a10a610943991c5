import type { BuildSettings } from '../../build-settings';

// Filled in by Vite from context/settings.json (see build-settings.ts); the
// profile is chosen when the page is built, never at run time. Only where the
// emulator listens may change: a development program started with
// ZORVIK_EMULATOR_ORIGIN hands that origin to its pages, and a development
// page talks to the emulator there.
declare const __ZORVIK_SETTINGS__: BuildSettings;

declare global {
  interface Window {
    __ZORVIK_EMULATOR_ORIGIN__?: string;
  }
}

const EMULATOR_ORIGIN = /^http:\/\/127\.0\.0\.1:[1-9][0-9]{0,4}$/;

/**
 * The settings for this run: in a development profile, every plain-http address
 * (the emulator's) moved to `origin`; any other profile, or an origin that is
 * not loopback with a port, leaves them as built.
 */
export function settingsAt(settings: BuildSettings, origin: unknown): BuildSettings {
  if (settings.PROFILE !== 'development' || typeof origin !== 'string' || !EMULATOR_ORIGIN.test(origin)) {
    return settings;
  }
  const moved = { ...settings };
  for (const key of Object.keys(moved) as (keyof BuildSettings)[]) {
    moved[key] = moved[key].replace(/^http:\/\/[^/?#]*/, origin);
  }
  return moved;
}

const SETTINGS = settingsAt(
  __ZORVIK_SETTINGS__,
  typeof window === 'undefined' ? undefined : window.__ZORVIK_EMULATOR_ORIGIN__,
);

/** The build's profile: "release", or "development" for the emulator. */
export const PROFILE = SETTINGS.PROFILE;
/** The product's web service: sign-in page, token renewal, version file, updates. */
export const WEB_SERVICE_BASE_URL = SETTINGS.WEB_SERVICE_BASE_URL;
/** Root of version 1 of the Google Tasks REST API (ends in "/tasks/v1"). */
export const TASKS_API_BASE_URL = SETTINGS.TASKS_API_BASE_URL;
/** Google's user-information resource ("/oauth2/v2/userinfo"). */
export const USER_INFO_URL = SETTINGS.USER_INFO_URL;
export const PRODUCT_SITE_URL = SETTINGS.PRODUCT_SITE_URL;
export const SUPPORT_EMAIL = SETTINGS.SUPPORT_EMAIL;
/** The e-mail address shown for the demo user. */
export const DEMO_EMAIL = SETTINGS.DEMO_EMAIL;
