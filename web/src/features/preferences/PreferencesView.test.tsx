import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { PreferencesView } from './PreferencesView';
import { DEFAULT_PREFERENCES, installFakeApi, preferencesWith, removeFakeApi } from '@/app/app-testing';
import { resetStores } from '@/features/main-layout/test-support';
import { PRODUCT_SITE_URL, SUPPORT_EMAIL } from '@/lib/settings';
import { useAuthStore } from '@/stores/auth-store';
import { deferred } from '@/stores/task-store-testing';

import type { FakeApi } from '@/app/app-testing';
import type { Preferences } from '@/lib/bridge';

type User = ReturnType<typeof userEvent.setup>;

async function openTab(user: User, name: 'Account' | 'General' | 'About') {
  await user.click(await screen.findByRole('button', { name: new RegExp(name) }));
}

const sent = (api: FakeApi) => vi.mocked(api.preferences.set).mock.calls.map(([record]) => record);

describe('PreferencesView', () => {
  let api: FakeApi;
  beforeEach(() => {
    api = installFakeApi();
    resetStores();
  });
  afterEach(() => {
    removeFakeApi();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('shows only a spinner while the record loads, and asks for the version after it', async () => {
    const record = deferred<Preferences>();
    vi.mocked(api.preferences.get).mockReturnValueOnce(record.promise);
    render(<PreferencesView />);
    expect(screen.getByRole('status')).toBeInTheDocument();
    expect(api.getAppVersion).not.toHaveBeenCalled();
    record.resolve(structuredClone(DEFAULT_PREFERENCES));
    expect(await screen.findByRole('heading', { name: 'Account' })).toBeInTheDocument();
    await waitFor(() => expect(api.getAppVersion).toHaveBeenCalled());
  });

  it('keeps the spinner and asks nothing more when the record cannot be read', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.mocked(api.preferences.get).mockRejectedValueOnce('no record');
    render(<PreferencesView />);
    await waitFor(() => expect(console.error).toHaveBeenCalled());
    expect(screen.getByRole('status')).toBeInTheDocument();
    expect(api.getAppVersion).not.toHaveBeenCalled();
  });

  it('sends the whole record on every change, each change merged into the last', async () => {
    const user = userEvent.setup({ delay: null });
    render(<PreferencesView />);
    await openTab(user, 'General');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Language' }), 'zh-TW');
    await user.click(screen.getByRole('switch', { name: 'Enable Notifications' }));
    expect(sent(api)).toEqual([
      { ...DEFAULT_PREFERENCES, general: { ...DEFAULT_PREFERENCES.general, language: 'zh-TW' } },
      {
        ...DEFAULT_PREFERENCES,
        general: { ...DEFAULT_PREFERENCES.general, language: 'zh-TW' },
        notifications: { enabled: false },
      },
    ]);
    expect(screen.getByRole('combobox', { name: 'Language' })).toHaveDisplayValue('繁體中文');
  });

  it('shows the saving badge while a save runs and keeps the new value when it fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const save = deferred<void>();
    vi.mocked(api.preferences.set).mockReturnValueOnce(save.promise);
    const user = userEvent.setup({ delay: null });
    render(<PreferencesView />);
    await openTab(user, 'General');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Theme' }), 'dark');
    expect(screen.getByText('Saving...')).toBeInTheDocument();
    await act(async () => save.reject('store refused'));
    await waitFor(() => expect(error).toHaveBeenCalledWith('Failed to save preferences:', 'store refused'));
    expect(screen.queryByText('Saving...')).not.toBeInTheDocument();
    expect(screen.getByRole('combobox', { name: 'Theme' })).toHaveValue('dark');
    // The next change sends the earlier one along.
    await user.selectOptions(screen.getByRole('combobox', { name: 'Badge Shows' }), 'all');
    expect(sent(api)[1]).toMatchObject({ general: { theme: 'dark' }, menuBar: { badgeType: 'all' } });
  });

  it('switches launch at login before saving, and saves nothing when that fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const user = userEvent.setup({ delay: null });
    render(<PreferencesView />);
    await openTab(user, 'General');
    const toggle = screen.getByRole('switch', { name: 'Launch at Login' });
    vi.mocked(api.setLaunchAtLogin).mockRejectedValueOnce('agent refused');
    await user.click(toggle);
    expect(api.setLaunchAtLogin).toHaveBeenCalledWith(true);
    await waitFor(() => expect(error).toHaveBeenCalledWith('Failed to set launch at login:', 'agent refused'));
    expect(api.preferences.set).not.toHaveBeenCalled();
    expect(toggle).toHaveAttribute('aria-checked', 'false');
    await user.click(toggle);
    await waitFor(() => expect(api.preferences.set).toHaveBeenCalled());
    expect(sent(api)).toEqual([{ ...DEFAULT_PREFERENCES, general: { ...DEFAULT_PREFERENCES.general, launchAtLogin: true } }]);
    expect(toggle).toHaveAttribute('aria-checked', 'true');
  });

  it('disables the badge controls while the tray icon is off, keeping their values', async () => {
    api = installFakeApi({ preferences: preferencesWith({}, { enabled: false, badgeType: 'overdue' }) });
    const user = userEvent.setup({ delay: null });
    render(<PreferencesView />);
    await openTab(user, 'General');
    expect(screen.getByRole('switch', { name: 'Show Badge Count' })).toBeDisabled();
    expect(screen.getByRole('combobox', { name: 'Badge Shows' })).toBeDisabled();
    expect(screen.getByRole('combobox', { name: 'Badge Shows' })).toHaveValue('overdue');
    await user.click(screen.getByRole('switch', { name: 'Show System Tray Icon' }));
    expect(screen.getByRole('switch', { name: 'Show Badge Count' })).toBeEnabled();
    expect(screen.getByRole('combobox', { name: 'Badge Shows' })).toBeEnabled();
    expect(sent(api)[0].menuBar).toEqual({ enabled: true, showBadge: true, badgeType: 'overdue' });
  });

  describe('shortcut recording', () => {
    const startRecording = async (user: User, row = 'Quick Add Task') => {
      render(<PreferencesView />);
      await openTab(user, 'General');
      await user.click(screen.getByRole('button', { name: row }));
      return screen.getByRole('textbox', { name: row });
    };

    // Shown with the keys a PC keyboard names, stored in the record's own form.
    it('shows the stored shortcut as Ctrl+Alt+Super+Space and records Control+Option+Command+Space', async () => {
      const user = userEvent.setup({ delay: null });
      render(<PreferencesView />);
      await openTab(user, 'General');
      expect(screen.getByRole('button', { name: 'Quick Add Task' })).toHaveTextContent('Ctrl+Alt+Super+Space');
      await user.click(screen.getByRole('button', { name: 'Toggle Main Window' }));
      const field = screen.getByRole('textbox', { name: 'Toggle Main Window' });
      expect(field).toHaveFocus();
      expect(field).toHaveAttribute('placeholder', 'Press keys...');
      await user.keyboard('{Control>}{Alt>}{Meta>} {/Meta}{/Alt}{/Control}');
      expect(field).toHaveValue('Ctrl+Alt+Super+Space');
      await user.click(screen.getByRole('button', { name: 'Save' }));
      expect(sent(api)).toEqual([
        { ...DEFAULT_PREFERENCES, shortcuts: { ...DEFAULT_PREFERENCES.shortcuts, toggleMainWindow: 'Control+Option+Command+Space' } },
      ]);
      expect(screen.getByRole('button', { name: 'Toggle Main Window' })).toHaveTextContent('Ctrl+Alt+Super+Space');
    });

    it('keeps Save disabled for modifiers alone, until a key completes them', async () => {
      const user = userEvent.setup({ delay: null });
      const field = await startRecording(user);
      const save = screen.getByRole('button', { name: 'Save' });
      expect(save).toBeDisabled();
      await user.keyboard('{Control>}{Alt>}');
      expect(field).toHaveValue('Ctrl+Alt+...');
      expect(save).toBeDisabled();
      await user.keyboard('k{/Alt}{/Control}');
      expect(field).toHaveValue('Ctrl+Alt+K');
      expect(save).toBeEnabled();
    });

    it('records Tab, Enter and Escape like any key, and drops the recording on Cancel', async () => {
      const user = userEvent.setup({ delay: null });
      const field = await startRecording(user);
      for (const [keys, text] of [['{Tab}', 'Tab'], ['{Enter}', 'Enter'], ['{Escape}', 'Escape']]) {
        await user.keyboard(keys);
        expect(field).toHaveValue(text);
        expect(field).toHaveFocus();
      }
      await user.click(screen.getByRole('button', { name: 'Cancel' }));
      expect(screen.getByRole('button', { name: 'Quick Add Task' })).toHaveTextContent('Ctrl+Alt+Super+Space');
      expect(api.preferences.set).not.toHaveBeenCalled();
    });

    it('records one row at a time and forgets a recording when the tab is left', async () => {
      const user = userEvent.setup({ delay: null });
      await startRecording(user);
      await user.keyboard('q');
      await user.click(screen.getByRole('button', { name: 'Toggle Main Window' }));
      expect(screen.queryByRole('textbox', { name: 'Quick Add Task' })).not.toBeInTheDocument();
      expect(screen.getByRole('textbox', { name: 'Toggle Main Window' })).toHaveValue('');
      await openTab(user, 'About');
      await openTab(user, 'General');
      expect(screen.queryByRole('textbox')).not.toBeInTheDocument();
    });
  });

  describe('account', () => {
    it('shows the user with the initial of the name, and signs out of every window', async () => {
      useAuthStore.setState({ isAuthenticated: true, user: { email: 'ada@example.com', name: 'Ada', picture: null } });
      const logout = vi.spyOn(useAuthStore.getState(), 'logout');
      useAuthStore.setState({ logout });
      const user = userEvent.setup({ delay: null });
      render(<PreferencesView />);
      expect(await screen.findByText('ada@example.com')).toBeInTheDocument();
      expect(screen.getByText('A')).toBeInTheDocument();
      await user.click(screen.getByRole('button', { name: 'Sign Out' }));
      await waitFor(() => expect(api.performLogout).toHaveBeenCalled());
      expect(logout.mock.invocationCallOrder[0]).toBeLessThan(vi.mocked(api.performLogout).mock.invocationCallOrder[0]);
      expect(api.auth.clear).toHaveBeenCalled();
      expect(await screen.findByText('Unknown')).toBeInTheDocument();
      expect(screen.getByText('No email')).toBeInTheDocument();
      expect(screen.getByText('?')).toBeInTheDocument();
    });

    it('makes the button usable again when the shell cannot sign out', async () => {
      const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
      const refused = deferred<void>();
      vi.mocked(api.performLogout).mockReturnValueOnce(refused.promise);
      const user = userEvent.setup({ delay: null });
      render(<PreferencesView />);
      await user.click(await screen.findByRole('button', { name: 'Sign Out' }));
      expect(await screen.findByRole('button', { name: 'Signing Out...' })).toBeDisabled();
      await act(async () => refused.reject('shell refused'));
      expect(await screen.findByRole('button', { name: 'Sign Out' })).toBeEnabled();
      expect(error).toHaveBeenCalledWith('Failed to sign out:', 'shell refused');
    });
  });

  describe('about', () => {
    it('shows "0.1.0" until the version has come, then the version', async () => {
      const version = deferred<string>();
      vi.mocked(api.getAppVersion).mockReturnValueOnce(version.promise);
      const user = userEvent.setup({ delay: null });
      render(<PreferencesView />);
      await openTab(user, 'About');
      expect(screen.getByText('Version 0.1.0')).toBeInTheDocument();
      await act(async () => version.resolve('0.9.1'));
      expect(await screen.findByText('Version 0.9.1')).toBeInTheDocument();
    });

    it.each<[string, () => Promise<unknown>, string, boolean]>([
      ['an error answer', async () => ({ hasUpdate: false, currentVersion: '0.9.1', error: 'HTTP 503' }), 'Failed to check: HTTP 503', false],
      ['a failing call with an error', async () => Promise.reject(new Error('offline')), 'Failed to check: offline', false],
      ['a failing call with a text', async () => Promise.reject('refused'), 'Failed to check: Failed to check for updates', false],
      ['a newer version', async () => ({ hasUpdate: true, currentVersion: '0.9.1', latestVersion: '1.0.0', downloadUrl: 'https://dl.example/z.dmg' }), 'New version available: v1.0.0', true],
      ['a newer version without a download', async () => ({ hasUpdate: true, currentVersion: '0.9.1', latestVersion: '1.0.0', downloadUrl: '' }), 'New version available: v1.0.0', false],
      ['the same version', async () => ({ hasUpdate: false, currentVersion: '0.9.1', latestVersion: '0.9.1' }), 'You are using the latest version.', false],
      // The version file comes from the network: only a web address becomes a link.
      ...['mailto:a@example.test?attach=/etc/passwd', 'file:///etc/passwd', 'zorvik://oauth/callback', 'javascript:alert(1)', 'http://dl.example/z', 'not a url'].map(
        (downloadUrl): [string, () => Promise<unknown>, string, boolean] => [
          `a newer version at ${downloadUrl}`,
          async () => ({ hasUpdate: true, currentVersion: '0.9.1', latestVersion: '1.0.0', downloadUrl }),
          'New version available: v1.0.0',
          false,
        ],
      ),
    ])('shows the result of %s', async (_name, answer, text, download) => {
      vi.mocked(api.checkForUpdates).mockImplementationOnce(answer as never);
      const user = userEvent.setup({ delay: null });
      render(<PreferencesView />);
      await openTab(user, 'About');
      await user.click(screen.getByRole('button', { name: 'Check for Updates' }));
      expect(await screen.findByText(text)).toBeInTheDocument();
      const downloadButton = screen.queryByRole('button', { name: 'Download' });
      expect(downloadButton !== null).toBe(download);
      if (downloadButton) {
        await user.click(downloadButton);
        expect(api.openExternal).toHaveBeenCalledWith('https://dl.example/z.dmg');
      }
    });

    it('drops the last result while a second check runs, and when the tab is left', async () => {
      const second = deferred<never>();
      vi.mocked(api.checkForUpdates)
        .mockResolvedValueOnce({ hasUpdate: false, currentVersion: '0.9.1' })
        .mockReturnValueOnce(second.promise);
      const user = userEvent.setup({ delay: null });
      render(<PreferencesView />);
      await openTab(user, 'About');
      await user.click(screen.getByRole('button', { name: 'Check for Updates' }));
      await screen.findByText('You are using the latest version.');
      await user.click(screen.getByRole('button', { name: 'Check for Updates' }));
      expect(screen.getByRole('button', { name: 'Checking...' })).toBeDisabled();
      expect(screen.queryByText('You are using the latest version.')).not.toBeInTheDocument();
      await act(async () => second.resolve({ hasUpdate: false, currentVersion: '0.9.1' } as never));
      await openTab(user, 'General');
      await openTab(user, 'About');
      expect(screen.queryByText('You are using the latest version.')).not.toBeInTheDocument();
    });

    it('opens the product links through the shell', async () => {
      const user = userEvent.setup({ delay: null });
      render(<PreferencesView />);
      await openTab(user, 'About');
      for (const name of ['Visit Website', 'Privacy Policy', 'Terms of Service']) {
        await user.click(screen.getByRole('button', { name }));
      }
      expect(vi.mocked(api.openExternal).mock.calls).toEqual([
        [PRODUCT_SITE_URL],
        [`${PRODUCT_SITE_URL}/privacy`],
        [`${PRODUCT_SITE_URL}/terms`],
      ]);
    });

    it('says so when a link cannot be opened, until a link opens', async () => {
      const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
      vi.mocked(api.openExternal).mockRejectedValueOnce('xdg-open exited with status 4');
      const user = userEvent.setup({ delay: null });
      render(<PreferencesView />);
      await openTab(user, 'About');
      expect(screen.queryByRole('alert')).not.toBeInTheDocument();
      await user.click(screen.getByRole('button', { name: 'Visit Website' }));
      expect(await screen.findByRole('alert')).toHaveTextContent('The link could not be opened.');
      expect(error).toHaveBeenCalledWith('Failed to open link:', 'xdg-open exited with status 4');
      await user.click(screen.getByRole('button', { name: 'Privacy Policy' }));
      await waitFor(() => expect(screen.queryByRole('alert')).not.toBeInTheDocument());
    });

    it('copies the support address and confirms it for two seconds', async () => {
      vi.useFakeTimers({ shouldAdvanceTime: true });
      const user = userEvent.setup({ delay: null, advanceTimers: vi.advanceTimersByTime });
      const writeText = vi.spyOn(navigator.clipboard, 'writeText');
      render(<PreferencesView />);
      await openTab(user, 'About');
      const contact = screen.getByText(SUPPORT_EMAIL).parentElement!;
      await user.click(within(contact).getByRole('button', { name: 'Copy email address' }));
      expect(writeText).toHaveBeenCalledWith(SUPPORT_EMAIL);
      expect(await within(contact).findByText('Copied!')).toBeInTheDocument();
      await act(async () => vi.advanceTimersByTime(1900));
      expect(within(contact).getByText('Copied!')).toBeInTheDocument();
      await act(async () => vi.advanceTimersByTime(200));
      expect(within(contact).queryByText('Copied!')).not.toBeInTheDocument();
    });

    it('only logs a failed copy', async () => {
      const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
      const user = userEvent.setup({ delay: null });
      vi.spyOn(navigator.clipboard, 'writeText').mockRejectedValueOnce(new Error('denied'));
      render(<PreferencesView />);
      await openTab(user, 'About');
      await user.click(screen.getByRole('button', { name: 'Copy email address' }));
      await waitFor(() => expect(error).toHaveBeenCalledWith('Failed to copy email:', expect.any(Error)));
      expect(screen.queryByText('Copied!')).not.toBeInTheDocument();
    });
  });
});
