// Opens a window of the development build signed in to a test's emulator, the
// way a window finds the sign-in record that an earlier sign-in stored.
import type { TestEmulator } from '../src/testing/emulator';
import type { Harness, OpenedPage, OpenPageOptions } from './harness';
import { developmentPolicyAllowsEmulator } from './paths';

export const WINDOW_SIZES = {
  quickAdd: { width: 500, height: 220 },
  tray: { width: 320, height: 400 },
  preferences: { width: 600, height: 500 },
} as const;

/** A sign-in record with a fresh token pair from the emulator. */
export async function signedInRecord(emulator: TestEmulator, user = { email: 'ada@example.com', name: 'Ada Lovelace' }) {
  const { accessToken, refreshToken, expiresIn } = await emulator.signIn();
  return {
    accessToken,
    refreshToken,
    expiresAt: Date.now() + expiresIn * 1000,
    user: { ...user, picture: null },
    isDemoMode: false,
  };
}

/**
 * Opens `route` against the emulator. A development build whose page policy
 * does not yet admit the emulator's address is loaded again with the policy
 * set aside for this page only, so the window starts over and reaches the
 * emulator from its first request. (Rewriting the document instead would hand
 * the page an answer without an address, and Chromium would then refuse its
 * requests to loopback.)
 */
export async function openEmulatorWindow(
  harness: Harness,
  emulator: TestEmulator,
  options: OpenPageOptions,
): Promise<OpenedPage> {
  const win = await harness.openPage({ ...options, emulatorUrl: emulator.url });
  if (developmentPolicyAllowsEmulator()) return win;
  const cdp = await win.page.context().newCDPSession(win.page);
  await cdp.send('Page.setBypassCSP', { enabled: true });
  await win.page.reload();
  win.console.length = 0;
  win.errors.length = 0;
  return win;
}
