import { check } from './index';

function fakeShell(answers: Record<string, unknown>) {
  const calls: Array<[string, unknown]> = [];
  window.__ZORVIK__ = {
    invoke: async (cmd, args) => {
      calls.push([cmd, args]);
      return answers[cmd] ?? null;
    },
    listen: async () => () => {},
  };
  return calls;
}

afterEach(() => {
  delete window.__ZORVIK__;
});

describe('update client', () => {
  it('answers null when the service offers no update', async () => {
    fakeShell({ 'plugin:updater|check': null });
    await expect(check()).resolves.toBeNull();
  });

  it('drives download-and-install and close through the update resource', async () => {
    const calls = fakeShell({
      'plugin:updater|check': { rid: 7, currentVersion: '0.9.1', version: '1.0.0', body: 'Notes' },
    });
    const update = await check();
    expect(update).toMatchObject({ currentVersion: '0.9.1', version: '1.0.0', body: 'Notes', date: null });
    await update!.downloadAndInstall();
    await update!.close();
    expect(calls.slice(1)).toEqual([
      ['plugin:updater|download_and_install', { rid: 7 }],
      ['plugin:resources|close', { rid: 7 }],
    ]);
  });

  it('fails on an unreadable answer and outside the shell', async () => {
    fakeShell({ 'plugin:updater|check': { version: 1 } });
    await expect(check()).rejects.toThrow('unreadable');
    delete window.__ZORVIK__;
    await expect(check()).rejects.toThrow('The desktop shell is not available');
  });
});
