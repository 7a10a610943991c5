import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startTestEmulator } from '../src/testing/emulator';
import type { TestEmulator } from '../src/testing/emulator';
import { startHarness } from './harness';
import type { Harness } from './harness';
import { expectDevelopmentPolicyAllowsEmulator } from './paths';

// The whole sign-in road of the development build against the emulator: the
// browser sign-in hands its callback to every window, each window completes it
// by itself, syncs, and a sign-out reaches them all.
let harness: Harness;
let emulator: TestEmulator;

beforeAll(async () => {
  expectDevelopmentPolicyAllowsEmulator();
  [harness, emulator] = await Promise.all([
    startHarness(),
    startTestEmulator({
      user: { email: 'ada@example.com', name: 'Ada Lovelace' },
      taskLists: [{ id: 'inbox', title: 'Inbox', tasks: [{ title: 'Buy milk' }] }],
    }),
  ]);
});
afterAll(async () => {
  await Promise.all([harness?.close(), emulator?.close()]);
});

describe('sign-in road', () => {
  it('signs every window in from one callback, syncs each, and signs them all out', async () => {
    const main = await harness.openPage({ emulatorUrl: emulator.url });
    const tray = await harness.openPage({ route: '#/tray', emulatorUrl: emulator.url });
    await main.page.getByRole('button', { name: 'Sign in with Google' }).click();
    await main.waitForCall('start_oauth');

    const { callbackUrl, accessToken } = await emulator.signIn();
    for (const win of [main, tray]) await win.emit('oauth-callback', callbackUrl);

    await main.page.getByText('Buy milk').first().waitFor();
    for (const win of [main, tray]) {
      const [saved] = await win.waitForCall('auth_set');
      expect(saved.args.auth).toMatchObject({ accessToken, user: { email: 'ada@example.com', name: 'Ada Lovelace' } });
      await win.waitForCall('cache_set');
      expect(win.console.join('\n')).not.toContain(accessToken);
    }
    await main.screenshot('main-signed-in');

    for (const win of [main, tray]) await win.emit('logout');
    await main.page.getByRole('button', { name: 'Sign in with Google' }).waitFor();
    for (const win of [main, tray]) {
      await win.waitForCall('auth_clear');
      expect(win.console).toContain('log: [App] Received logout event');
    }
    expect([...main.errors, ...tray.errors]).toEqual([]);
  });
});
