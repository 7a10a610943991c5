// The browser-test harness: the built page served on loopback, opened in Debian's
// Chromium with a fake desktop shell. See README.md in this folder for its use.
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { installFakeShell } from './fake-shell';
import type { FakeAnswer, FakeCall, FakeShellConfig } from './fake-shell';
import { ARTIFACTS_DIR, builtPageDir, developmentOrigins } from './paths';
import type { Profile } from './paths';
import { serveDirectory } from './static-server';
import type { StaticServer } from './static-server';

export type { FakeAnswer, FakeCall } from './fake-shell';

const CHROMIUM = process.env.ZORVIK_CHROMIUM ?? '/usr/bin/chromium';
// Playwright's actions and waits give up after 30 s by default; on a machine that
// other builds keep busy a page can take that long to answer, so they wait
// until the test's own limit, which only catches a hang.
const ACTION_LIMIT_MS = 120_000;
const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export const DEFAULT_PREFERENCES = {
  general: { language: 'en', theme: 'system', launchAtLogin: false },
  shortcuts: { quickAdd: 'Control+Option+Command+Space', toggleMainWindow: 'Control+Option+Command+T' },
  notifications: { enabled: true },
  menuBar: { enabled: true, showBadge: true, badgeType: 'today' },
};
export const EMPTY_AUTH = { accessToken: null, refreshToken: null, expiresAt: null, user: null, isDemoMode: false };
export const EMPTY_CACHE = { taskLists: [], tasks: {}, lastSync: 0 };

/** A command answer that fails with `text`, as a native rejection does. */
export const reject = (text: string): FakeAnswer => ({ kind: 'reject', text });
/** A command answer that never comes. */
export const pending = (): FakeAnswer => ({ kind: 'pending' });
/** A command answer of `value`, fixed whatever the records hold. */
export const answer = (value: unknown): FakeAnswer => ({ kind: 'value', value });

export interface OpenPageOptions {
  /** The window's route: '' (main), '#/tray', '#/quick-add', '#/preferences'. */
  route?: string;
  /** The native records the page starts with; each defaults to the shell's start value. */
  auth?: unknown;
  preferences?: unknown;
  cache?: unknown;
  /** Fixed answers by command name; they win over the records. Others answer null. */
  fakeApi?: Record<string, FakeAnswer>;
  /** An emulator to send the development build's requests to; implies profile "development". */
  emulatorUrl?: string;
  profile?: Profile;
  colorScheme?: 'light' | 'dark';
  viewport?: { width: number; height: number };
  /** Gives the page Playwright's clock, so a test can move its time on (`page.clock.fastForward`). */
  fakeClock?: boolean;
}

export interface OpenedPage {
  page: Page;
  /** Every console line of the page so far, as "type: text". */
  console: string[];
  /** Uncaught page errors so far. */
  errors: string[];
  /** Sends a native event to this page; answers how many listeners heard it. */
  emit(event: string, payload?: unknown): Promise<number>;
  /** The commands the page has called, optionally only those named `cmd`. */
  calls(cmd?: string): Promise<FakeCall[]>;
  /** Waits until the page has called `cmd` at least `count` times. */
  waitForCall(cmd: string, count?: number): Promise<FakeCall[]>;
  /** Replaces (or with null removes) the fixed answer of one command. */
  setAnswer(cmd: string, answer: FakeAnswer | null): Promise<void>;
  /** The fake shell's records as they are now. */
  records(): Promise<FakeShellConfig['records']>;
  /** Writes artifacts/screenshots/<name>.png and answers its path. */
  screenshot(name: string): Promise<string>;
  close(): Promise<void>;
}

export interface Harness {
  openPage(options?: OpenPageOptions): Promise<OpenedPage>;
  /** Opens any loopback address in the same browser, without the fake shell. */
  openUrl(url: string): Promise<Page>;
  close(): Promise<void>;
}

/**
 * Starts one browser and one server per built profile. Call it in `beforeAll`
 * and `close()` in `afterAll`; every page opened shares the browser's storage,
 * like the program's windows share local storage.
 */
export async function startHarness(): Promise<Harness> {
  const userDataDir = await mkdtemp(join(tmpdir(), 'zorvik-e2e-'));
  const servers = new Map<Profile, StaticServer>();
  let context: BrowserContext | undefined;
  try {
    context = await chromium.launchPersistentContext(userDataDir, {
      executablePath: CHROMIUM,
      headless: true,
      args: CHROMIUM_FLAGS,
      viewport: { width: 1200, height: 800 },
    });
  } catch (error) {
    await rm(userDataDir, { recursive: true, force: true });
    throw error;
  }
  const browser = context;
  browser.setDefaultTimeout(ACTION_LIMIT_MS);
  await onlyLoopback(browser);
  for (const page of browser.pages()) await page.close();

  // Playwright's clock belongs to a whole browser context, and a test that moves
  // it on would leave every later page of the shared context in the future (past
  // midnight, for a test run late in the day). Pages with a clock of their own
  // therefore get a context of their own, closed with the page.
  let clockBrowser: Browser | undefined;
  const pageWithOwnClock = async () => {
    clockBrowser ??= await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
    const own = await clockBrowser.newContext({ viewport: { width: 1200, height: 800 } });
    own.setDefaultTimeout(ACTION_LIMIT_MS);
    await onlyLoopback(own);
    const page = await own.newPage();
    page.on('close', () => void own.close());
    await page.clock.install();
    return page;
  };

  const serverFor = async (profile: Profile) => {
    let server = servers.get(profile);
    if (!server) {
      server = await serveDirectory(builtPageDir(profile));
      servers.set(profile, server);
    }
    return server;
  };

  return {
    async openPage(options = {}) {
      const profile = options.profile ?? (options.emulatorUrl ? 'development' : 'release');
      const server = await serverFor(profile);
      const page = options.fakeClock ? await pageWithOwnClock() : await browser.newPage();
      const opened = wrapPage(page);
      if (options.viewport) await page.setViewportSize(options.viewport);
      await page.emulateMedia({ colorScheme: options.colorScheme ?? 'light' });
      if (options.emulatorUrl) await routeToEmulator(page, options.emulatorUrl);
      const config: FakeShellConfig = {
        answers: options.fakeApi ?? {},
        records: {
          auth: options.auth ?? EMPTY_AUTH,
          preferences: options.preferences ?? DEFAULT_PREFERENCES,
          cache: options.cache ?? EMPTY_CACHE,
        },
        defaults: { auth: EMPTY_AUTH, preferences: DEFAULT_PREFERENCES, cache: EMPTY_CACHE },
      };
      await page.addInitScript(installFakeShell, config);
      await page.goto(`${server.url}/index.html${options.route ?? ''}`);
      return opened;
    },
    async openUrl(url) {
      const page = await browser.newPage();
      await page.goto(url);
      return page;
    },
    async close() {
      await browser.close();
      await clockBrowser?.close();
      await Promise.all([...servers.values()].map((s) => s.close()));
      await rm(userDataDir, { recursive: true, force: true });
    },
  };
}

// Nothing but loopback: a page that reaches for the internet fails at once.
/**
 * Waits until the page has drawn two more frames, so that what the input so far
 * set off has run and been painted, however slowly the machine gets there.
 */
export async function framesDrawn(page: Page): Promise<void> {
  await page.evaluate(() => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));
}

async function onlyLoopback(context: BrowserContext): Promise<void> {
  await context.route(/^(?!https?:\/\/(127\.0\.0\.1|localhost)[:/])/, (route) => route.abort('internetdisconnected'));
}

// The development build talks to the emulator's default address; a test's emulator
// listens on a free port, so its requests are sent there instead.
async function routeToEmulator(page: Page, emulatorUrl: string): Promise<void> {
  const target = new URL(emulatorUrl).origin;
  for (const origin of developmentOrigins()) {
    if (origin === target) continue;
    await page.route(`${origin}/**`, (route) =>
      route.continue({ url: target + route.request().url().slice(origin.length) }),
    );
  }
}

function wrapPage(page: Page): OpenedPage {
  const consoleLines: string[] = [];
  const errors: string[] = [];
  page.on('console', (message) => consoleLines.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => errors.push(String(error)));

  const calls = (cmd?: string) =>
    page.evaluate((name) => (window.__ZORVIK_FAKE__?.calls ?? []).filter((c) => !name || c.cmd === name), cmd);

  return {
    page,
    console: consoleLines,
    errors,
    emit: (event, payload = null) =>
      page.evaluate(([e, p]) => window.__ZORVIK_FAKE__!.emit(e as string, p), [event, payload] as const),
    calls,
    async waitForCall(cmd, count = 1) {
      await page.waitForFunction(
        ([name, n]) => (window.__ZORVIK_FAKE__?.calls ?? []).filter((c) => c.cmd === name).length >= (n as number),
        [cmd, count] as const,
      );
      return calls(cmd);
    },
    setAnswer: (cmd, value) =>
      page.evaluate(([c, a]) => window.__ZORVIK_FAKE__!.setAnswer(c as string, a as FakeAnswer | null), [cmd, value] as const),
    records: () => page.evaluate(() => window.__ZORVIK_FAKE__!.records),
    async screenshot(name) {
      const dir = join(ARTIFACTS_DIR, 'screenshots');
      await mkdir(dir, { recursive: true });
      const path = join(dir, `${name}.png`);
      await page.screenshot({ path });
      return path;
    },
    close: () => page.close(),
  };
}
