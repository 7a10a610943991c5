import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeApi, installSystemAppearance, preferencesWith, removeFakeApi } from './app-testing';
import type { Preferences } from '@/lib/bridge';
import type { FakeApi } from './app-testing';
import { useTheme } from './use-theme';

const isDark = () => document.documentElement.classList.contains('dark');
let api: FakeApi;
let setSystemDark: (dark: boolean) => void;

function withTheme(theme: string, systemDark = false) {
  setSystemDark = installSystemAppearance(systemDark);
  api = installFakeApi({ preferences: preferencesWith({ theme }) });
  return renderHook(() => useTheme());
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
  removeFakeApi();
  document.documentElement.classList.remove('dark');
});

describe('useTheme', () => {
  it.each([
    ['system', false, false],
    ['system', true, true],
    ['light', true, false],
    ['dark', false, true],
    ['sepia', true, false],
  ])('theme %s with a dark system %s applies dark=%s', async (theme, systemDark, dark) => {
    withTheme(theme, systemDark);
    expect(isDark()).toBe(false);
    await waitFor(() => expect(api.preferences.get).toHaveBeenCalled());
    await waitFor(() => expect(isDark()).toBe(dark));
  });

  it('follows the system appearance live only while the theme is "system"', async () => {
    withTheme('system');
    await act(async () => undefined);
    act(() => setSystemDark(true));
    expect(isDark()).toBe(true);
    act(() => setSystemDark(false));
    expect(isDark()).toBe(false);

    act(() => api.emit('preferences-changed', preferencesWith({ theme: 'light' })));
    act(() => setSystemDark(true));
    expect(isDark()).toBe(false);

    act(() => api.emit('preferences-changed', preferencesWith({ theme: 'dark' })));
    expect(isDark()).toBe(true);
    act(() => setSystemDark(false));
    expect(isDark()).toBe(true);

    act(() => api.emit('preferences-changed', preferencesWith({ theme: 'system' })));
    expect(isDark()).toBe(false);
  });

  it('falls back to the system appearance when the preference cannot be read', async () => {
    setSystemDark = installSystemAppearance(true);
    api = installFakeApi();
    api.preferences.get = vi.fn(() => Promise.reject('unreadable'));
    renderHook(() => useTheme());
    await waitFor(() => expect(isDark()).toBe(true));
    expect(console.error).toHaveBeenCalledWith('Failed to load theme preference:', 'unreadable');
    act(() => setSystemDark(false));
    expect(isDark()).toBe(false);
  });

  it('ignores a late answer and every change once the view has gone', async () => {
    setSystemDark = installSystemAppearance(false);
    api = installFakeApi();
    let answer!: (value: Preferences) => void;
    api.preferences.get = vi.fn(() => new Promise<Preferences>((resolve) => (answer = resolve)));
    const view = renderHook(() => useTheme());
    view.unmount();
    await act(async () => answer(preferencesWith({ theme: 'dark' })));
    act(() => setSystemDark(true));
    expect(isDark()).toBe(false);
    expect(api.listenerCount('preferences-changed')).toBe(0);
  });
});
