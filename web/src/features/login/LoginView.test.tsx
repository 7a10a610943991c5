import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeApi, removeFakeApi } from '@/app/app-testing';
import type { FakeApi } from '@/app/app-testing';
import { i18n, initI18n } from '@/i18n';
import { INITIAL_AUTH_STATE, useAuthStore } from '@/stores/auth-store';
import { LoginView } from './LoginView';

let api: FakeApi;

beforeEach(async () => {
  initI18n();
  await i18n.changeLanguage('en');
  useAuthStore.setState(INITIAL_AUTH_STATE);
  api = installFakeApi();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  removeFakeApi();
});

const signIn = () => screen.getByRole('button', { name: /Sign in with Google|Signing in/ });

describe('LoginView', () => {
  it('shows both halves with their texts and the footer links', () => {
    render(<LoginView />);
    for (const text of ['Zorvik', 'Organize your tasks, simplify your life', 'Welcome back', 'Sign in to continue to Zorvik']) {
      expect(screen.getByText(text)).toBeInTheDocument();
    }
    expect(signIn()).toBeEnabled();
    expect(screen.getByRole('link', { name: 'Privacy Policy' })).toHaveAttribute('href', '#');
    expect(screen.getByRole('link', { name: 'Terms of Service' })).toHaveAttribute('href', '#');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('starts the browser sign-in and waits disabled while it runs', async () => {
    render(<LoginView />);
    await userEvent.click(signIn());
    expect(api.startOAuth).toHaveBeenCalledTimes(1);
    expect(signIn()).toBeDisabled();
    expect(signIn()).toHaveTextContent('Signing in...');
  });

  it('returns with the banner "Login failed" when the sign-in page cannot open, and dismisses it', async () => {
    api.startOAuth = vi.fn(() => Promise.reject('no browser'));
    render(<LoginView />);
    await userEvent.click(signIn());
    expect(await screen.findByRole('alert')).toHaveTextContent('Login failed');
    expect(signIn()).toBeEnabled();

    await userEvent.click(screen.getByRole('button', { name: 'Dismiss error' }));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(useAuthStore.getState().error).toBeNull();
  });

  it.each([
    ['zh-TW', '歡迎回來', '使用 Google 登入'],
    ['zh-CN', '欢迎回来', '使用 Google 登录'],
  ])('follows %s but keeps the error text as the store gives it', async (lng, welcome, button) => {
    useAuthStore.setState({ error: 'Failed to check auth' });
    render(<LoginView />);
    await act(async () => void (await i18n.changeLanguage(lng)));
    expect(screen.getByText(welcome)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: button })).toBeEnabled();
    expect(screen.getByRole('alert')).toHaveTextContent('Failed to check auth');
  });
});
