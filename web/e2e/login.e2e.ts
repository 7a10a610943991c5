import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEFAULT_PREFERENCES, startHarness } from './harness';
import type { Harness } from './harness';

let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => {
  await harness?.close();
});

const preferences = (general: Record<string, unknown>) => ({
  ...DEFAULT_PREFERENCES,
  general: { ...DEFAULT_PREFERENCES.general, ...general },
});

// A stored sign-in without its user: the start check must ask Google for the
// user, and the harness keeps the page off the internet, so the check fails.
const UNREADABLE_USER = { accessToken: 'a', refreshToken: 'r', expiresAt: null, user: null, isDemoMode: false };

describe('sign-in view', () => {
  it.each([
    ['en', ['Zorvik', 'Organize your tasks, simplify your life', 'Welcome back', 'Sign in to continue to Zorvik', 'Privacy Policy', 'Terms of Service'], 'Sign in with Google'],
    ['zh-TW', ['整理您的任務，簡化您的生活', '歡迎回來', '登入以繼續使用 Zorvik', '隱私權政策', '服務條款'], '使用 Google 登入'],
    ['zh-CN', ['整理您的任务，简化您的生活', '欢迎回来', '登录以继续使用 Zorvik', '隐私政策', '服务条款'], '使用 Google 登录'],
  ])('renders in %s', async (language, texts, button) => {
    const win = await harness.openPage({ preferences: preferences({ language }) });
    await win.page.getByRole('button', { name: button }).waitFor();
    for (const text of texts) expect(await win.page.getByText(text, { exact: true }).count(), text).toBe(1);
    await win.screenshot(`login-${language}`);
    expect(win.errors).toEqual([]);
    await win.close();
  });

  it.each(['light', 'dark'] as const)('draws the %s appearance', async (theme) => {
    const win = await harness.openPage({ preferences: preferences({ theme }) });
    const { page } = win;
    await page.getByRole('button', { name: 'Sign in with Google' }).waitFor();
    await page.waitForFunction((dark) => document.documentElement.classList.contains('dark') === dark, theme === 'dark');
    const looks = await page.evaluate(() => {
      const halves = [...document.querySelectorAll('section')];
      const style = (el: Element) => getComputedStyle(el);
      return {
        widths: halves.map((h) => Math.round(h.getBoundingClientRect().width)),
        gradient: style(halves[0]).backgroundImage,
        right: style(halves[1]).backgroundColor,
        welcome: style(document.querySelector('h2')!).color,
        button: style(document.querySelector('button')!).backgroundColor,
      };
    });
    expect(looks.widths).toEqual([600, 600]);
    expect(looks.gradient).toContain('rgb(0, 122, 255)');
    expect(looks.gradient).toContain('rgb(88, 86, 214)');
    expect([looks.right, looks.welcome]).toEqual(
      theme === 'dark' ? ['rgb(28, 28, 30)', 'rgb(255, 255, 255)'] : ['rgb(255, 255, 255)', 'rgb(51, 51, 51)'],
    );
    expect(looks.button).toBe('rgb(255, 255, 255)');
    await win.screenshot(`login-${theme}`);
    await win.close();
  });

  it('shows a failed check in a banner that dismisses, then signs in through the browser', async () => {
    const win = await harness.openPage({ auth: UNREADABLE_USER });
    const { page } = win;
    const banner = page.getByRole('alert');
    await banner.waitFor();
    expect(await banner.textContent()).toBe('Failed to check auth');
    await win.screenshot('login-error');

    await page.getByRole('button', { name: 'Dismiss error' }).click();
    await banner.waitFor({ state: 'detached' });

    // The footer links lead nowhere.
    await page.getByRole('link', { name: 'Privacy Policy' }).click();
    await page.getByRole('link', { name: 'Terms of Service' }).click();
    await page.getByRole('button', { name: 'Sign in with Google' }).click();
    await win.waitForCall('start_oauth');
    await page.getByRole('status').getByText('Loading...').waitFor();

    // A callback whose user cannot be fetched returns to the view with its banner.
    await win.emit('oauth-callback', 'zorvik://oauth/callback?access_token=t&refresh_token=r&expires_in=60');
    await page.getByRole('alert').getByText('Failed to complete login').waitFor();
    expect(win.console.join('\n')).not.toMatch(/access_token=t/);
    await win.close();
  });

  it('follows the system appearance live and a theme change from the preferences', async () => {
    const win = await harness.openPage({ colorScheme: 'dark' });
    const { page } = win;
    const dark = () => page.evaluate(() => document.documentElement.classList.contains('dark'));
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForFunction(() => !document.documentElement.classList.contains('dark'));

    await win.emit('preferences-changed', preferences({ theme: 'dark', language: 'zh-CN' }));
    await page.getByText('欢迎回来').waitFor();
    expect(await dark()).toBe(true);
    await page.emulateMedia({ colorScheme: 'light' });
    expect(await dark()).toBe(true);
    await win.close();
  });
});
