import { startTestEmulator } from '@/testing/emulator';
import type { TestEmulator } from '@/testing/emulator';
import { checkForUpdates, installPendingUpdate, isDownloadAddress } from './updates';

const updater = vi.hoisted(() => ({ check: vi.fn() }));
vi.mock('../updater', () => updater);

let emulator: TestEmulator;
beforeAll(async () => {
  emulator = await startTestEmulator();
});
afterAll(() => emulator.close());

const running = async () => '0.9.9';
const setVersionFile = (status: number, body: unknown) => emulator.control('PUT', 'version', { status, body });

describe('isDownloadAddress', () => {
  it.each([
    ['https://zorvik.app/download', 'release', true],
    ['HTTPS://zorvik.app/z-1.0.0', 'release', true],
    ['http://127.0.0.1:8787/download', 'development', true],
    ['http://127.0.0.1:8787/download', 'release', false],
    ['http://localhost.evil/download', 'development', false],
    ['http://zorvik.app/download', 'development', false],
    ['mailto:a@example.test?attach=/home/a/.ssh/id_rsa', 'release', false],
    ['file:///etc/passwd', 'release', false],
    ['zorvik://oauth/callback', 'release', false],
    ['/download', 'release', false],
    ['', 'release', false],
    [undefined, 'release', false],
  ])('%s in a %s build: %s', (text, profile, opened) => {
    expect(isDownloadAddress(text, profile)).toBe(opened);
  });
});

describe('checkForUpdates', () => {
  it.each([
    ['0.9.10', true],
    ['0.9.9', false],
    ['0.9.9.0', false],
    ['0.9.8', false],
  ])('offers %s to 0.9.9: %s', async (version, hasUpdate) => {
    await setVersionFile(200, { version, downloadUrl: 'https://zorvik.app/dl', releaseNotes: 'Notes', extra: 1 });
    expect(await checkForUpdates(running, emulator.url)).toEqual({
      hasUpdate,
      currentVersion: '0.9.9',
      latestVersion: version,
      downloadUrl: 'https://zorvik.app/dl',
      releaseNotes: 'Notes',
    });
  });

  it.each([
    ['a refused file', 404, { version: '9.9.9' }, 'HTTP 404'],
    ['a file without version', 200, { downloadUrl: 'x' }, 'The version file names no version'],
  ])('answers an error for %s', async (_case, status, body, error) => {
    await setVersionFile(status, body);
    expect(await checkForUpdates(running, emulator.url)).toEqual({ hasUpdate: false, currentVersion: '0.9.9', error });
  });

  it('answers an error when the web service cannot be reached, and fails only without a version', async () => {
    await emulator.addFaults({ path: '/download/', drop: true });
    const result = await checkForUpdates(running, emulator.url);
    expect(result).toMatchObject({ hasUpdate: false, currentVersion: '0.9.9', error: expect.any(String) });
    expect(result.error).not.toBe('');
    const broken = vi.fn().mockRejectedValue(new Error('no shell'));
    await expect(checkForUpdates(broken, emulator.url)).rejects.toThrow('no shell');
    expect(broken).toHaveBeenCalledTimes(2);
  });
});

describe('installPendingUpdate', () => {
  it('downloads and installs an offered update and does nothing without one', async () => {
    const downloadAndInstall = vi.fn().mockResolvedValue(undefined);
    updater.check.mockResolvedValueOnce({ version: '1.0.0', downloadAndInstall }).mockResolvedValueOnce(null);
    await installPendingUpdate();
    expect(downloadAndInstall).toHaveBeenCalledOnce();
    await expect(installPendingUpdate()).resolves.toBeUndefined();
  });

  it('passes the update service\'s failure on', async () => {
    updater.check.mockRejectedValueOnce(new Error('signature mismatch'));
    await expect(installPendingUpdate()).rejects.toThrow('signature mismatch');
  });
});
