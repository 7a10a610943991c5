// What the main window's browser roads share: finding rows and titles on the
// page, dragging as a hand would, and reading what the emulated Google Tasks holds.
import { afterAll, afterEach, beforeAll, beforeEach, expect } from 'vitest';

import { startTestEmulator } from '../src/testing/emulator';
import { DEFAULT_PREFERENCES, startHarness } from './harness';
import { expectDevelopmentPolicyAllowsEmulator } from './paths';

import type { Locator, Page } from 'playwright-core';
import type { Seed, TestEmulator } from '../src/testing/emulator';
import { framesDrawn } from './harness';
import type { Harness, OpenedPage } from './harness';

const pad = (n: number) => String(n).padStart(2, '0');
export const localDate = (days: number) => {
  const d = new Date();
  d.setDate(d.getDate() + days);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};
export const due = (days: number) => `${localDate(days)}T00:00:00.000Z`;

export interface GoogleTask {
  id: string;
  title: string;
  notes?: string;
  status: string;
  due?: string;
  parent?: string;
}

/** What the emulated service holds for one list, in Google's order. */
export async function heldTasks(emulator: TestEmulator, listId: string): Promise<GoogleTask[]> {
  const { accessToken } = await emulator.signIn();
  const response = await fetch(`${emulator.tasksApiUrl}/lists/${listId}/tasks?showCompleted=true&showHidden=true`, {
    headers: { Authorization: `Bearer ${accessToken}` },
  });
  return ((await response.json()) as { items?: GoogleTask[] }).items ?? [];
}

/** Waits until what `read` answers satisfies `check`, for at most 60 s (a hang), and answers its last value. */
export async function eventually<T>(read: () => Promise<T>, check: (value: T) => boolean): Promise<T> {
  const deadline = Date.now() + 60_000;
  for (;;) {
    const value = await read();
    if (check(value) || Date.now() > deadline) return value;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

export const signedInAuth = (accessToken: string, refreshToken: string) => ({
  accessToken,
  refreshToken,
  expiresAt: Date.now() + 3_600_000,
  user: { email: 'ada@example.com', name: 'Ada Lovelace', picture: null },
  isDemoMode: false,
});

export interface MainWindowOptions {
  colorScheme?: 'light' | 'dark';
  viewport?: { width: number; height: number };
  /** The list whose sidebar row shows that the window has started. */
  firstList?: string;
  fakeClock?: boolean;
  /** The stored language; the window is returned once its texts are in it. */
  language?: string;
}

/** The main window signed in to the emulator, once its first list shows in the sidebar. */
export async function openMainWindow(harness: Harness, emulator: TestEmulator, options: MainWindowOptions = {}): Promise<OpenedPage> {
  const { colorScheme = 'light', viewport, firstList = 'Work', fakeClock, language = 'en' } = options;
  const { accessToken, refreshToken } = await emulator.signIn();
  const win = await harness.openPage({
    emulatorUrl: emulator.url,
    colorScheme,
    viewport,
    fakeClock,
    auth: signedInAuth(accessToken, refreshToken),
    preferences: { ...DEFAULT_PREFERENCES, general: { ...DEFAULT_PREFERENCES.general, language } },
  });
  await listRow(win.page, firstList).waitFor();
  await win.page.waitForFunction((lang) => document.documentElement.lang === lang, language);
  return win;
}

/**
 * One browser and one emulator for a whole file, started before its first test
 * and closed after its last; read their fields inside the tests.
 */
export function browserAndEmulator(): { harness: Harness; emulator: TestEmulator } {
  const stand = {} as { harness: Harness; emulator: TestEmulator };
  beforeAll(async () => {
    expectDevelopmentPolicyAllowsEmulator();
    [stand.harness, stand.emulator] = await Promise.all([startHarness(), startTestEmulator()]);
  });
  afterAll(async () => {
    await Promise.all([stand.harness?.close(), stand.emulator?.close()]);
  });
  return stand;
}

/**
 * One window per test: the emulator goes back to `seed` before each test, and
 * after it the window that the test put into `held.win` is closed with the
 * shared local storage emptied (a page reads the task and list orders from it
 * as it starts), and a page error fails the test.
 */
export function windowPerTest(emulator: () => TestEmulator, seed: Seed): { win?: OpenedPage } {
  const held: { win?: OpenedPage } = {};
  beforeEach(async () => {
    await emulator().reset(seed);
  });
  afterEach(async () => {
    const errors = held.win?.errors ?? [];
    await held.win?.page.evaluate(() => localStorage.clear());
    await held.win?.close();
    held.win = undefined;
    expect(errors).toEqual([]);
  });
  return held;
}

export const listRow = (page: Page, title: string) =>
  page.locator('aside').first().getByRole('button', { name: new RegExp(`^${title}\\s*\\d+$`) });
export const taskRow = (page: Page, title: string) => page.locator('[data-task-id]', { hasText: title });
export const paneTitles = (page: Page) =>
  page.locator('section [data-task-id] .text-task-title').allTextContents();
export const handleOf = (page: Page, title: string) => page.getByRole('button', { name: `⋮⋮ ${title}` });
export const sidebarListTitles = (page: Page) =>
  page.locator('aside').first().getByRole('button', { name: /^(Work|Home|Errands)\s*\d+$/ }).allTextContents();
/** The selected task's row and the detail panel's title field; neither is there while no task is selected. */
export const selectionShown = (page: Page) => page.locator('[data-selected], input[name="title"]').count();
/** The detail panel's title field. */
export const panelTitle = (page: Page) => page.locator('input[name="title"]');

export async function center(locator: Locator) {
  const box = (await locator.boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/** A pointer drag in small steps, as a hand would make it. */
export async function pointerDrag(page: Page, from: Locator, to: Locator) {
  const start = await center(from);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(start.x + 12, start.y + 4, { steps: 4 });
  const end = await center(to);
  await page.mouse.move(end.x, end.y, { steps: 12 });
  await expect.poll(() => from.getAttribute('aria-pressed')).toBe('true');
  // The toolkit finds what lies under the pointer as it renders the last move.
  await framesDrawn(page);
  await page.mouse.up();
  // The drop and the end of the drag reach the page together.
  await expect.poll(() => page.locator('[aria-pressed="true"]').count()).toBe(0);
}

/**
 * Picks `item` up with `key` and waits until the drag runs. The toolkit starts
 * listening for the keys that move and drop the item on a timer of its own, so
 * one more timer in the page lets that happen before the next key.
 */
export async function pickUp(page: Page, item: Locator, key: string) {
  await item.focus();
  await page.keyboard.press(key);
  await expect.poll(() => item.getAttribute('aria-pressed')).toBe('true');
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

