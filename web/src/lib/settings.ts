import type { BuildSettings } from '../../build-settings';

// Filled in by Vite from context/settings.json (see build-settings.ts); the
// profile is chosen when the page is built, never at run time.
declare const __ZORVIK_SETTINGS__: BuildSettings;

/** The product's web service: sign-in page, token renewal, version file, updates. */
export const WEB_SERVICE_BASE_URL = __ZORVIK_SETTINGS__.WEB_SERVICE_BASE_URL;
/** Root of version 1 of the Google Tasks REST API (ends in "/tasks/v1"). */
export const TASKS_API_BASE_URL = __ZORVIK_SETTINGS__.TASKS_API_BASE_URL;
/** Google's user-information resource ("/oauth2/v2/userinfo"). */
export const USER_INFO_URL = __ZORVIK_SETTINGS__.USER_INFO_URL;
export const PRODUCT_SITE_URL = __ZORVIK_SETTINGS__.PRODUCT_SITE_URL;
export const SUPPORT_EMAIL = __ZORVIK_SETTINGS__.SUPPORT_EMAIL;
/** The e-mail address shown for the demo user. */
export const DEMO_EMAIL = __ZORVIK_SETTINGS__.DEMO_EMAIL;
