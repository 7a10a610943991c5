import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { build } from 'vite';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startEmulator } from '../../emulator/src/server';
import type { Emulator } from '../../emulator/src/server';
import { readBuildSettings } from '../build-settings';
import { startHarness } from './harness';
import type { Harness } from './harness';
import { WEB_DIR } from './paths';
import { serveDirectory } from './static-server';
import type { StaticServer } from './static-server';

// The Google Tasks client as Chromium runs it, against the emulator on another
// origin: every request is cross-origin, with preflights for the bearer header,
// as the program's pages meet Google.

let harness: Harness;
let emulator: Emulator;
let site: StaticServer;
let dir: string;
let page: Page;

beforeAll(async () => {
  dir = await mkdtemp(join(tmpdir(), 'zorvik-client-e2e-'));
  await build({
    configFile: false,
    root: WEB_DIR,
    logLevel: 'warn',
    resolve: { alias: { '@': resolve(WEB_DIR, 'src') } },
    define: { __ZORVIK_SETTINGS__: JSON.stringify(readBuildSettings({ ZORVIK_PROFILE: 'release' })) },
    build: {
      outDir: dir,
      emptyOutDir: false,
      minify: false,
      lib: { entry: resolve(WEB_DIR, 'src/lib/google-tasks/index.ts'), formats: ['es'], fileName: () => 'client.js' },
    },
  });
  await writeFile(
    join(dir, 'index.html'),
    '<!doctype html><title>client</title><script type="module">import * as mod from "./client.js"; window.mod = mod;</script>',
  );
  [site, emulator, harness] = await Promise.all([serveDirectory(dir), startEmulator(), startHarness()]);
  page = await harness.openUrl(`${site.url}/index.html`);
  await page.waitForFunction(() => 'mod' in window);
});
afterAll(async () => {
  await harness?.close();
  await Promise.all([site?.close(), emulator?.close()]);
  if (dir) await rm(dir, { recursive: true, force: true });
});

beforeEach(async () => {
  emulator.state.load({ taskLists: [{ id: 'inbox', title: 'Inbox' }] });
  emulator.control.faults = [];
  emulator.control.requests = [];
  const { accessToken, refreshToken } = emulator.state.issueTokens();
  // A fresh client in the page for every test; waits are recorded, not slept.
  await page.evaluate(
    async ({ api, token, refresh, service }) => {
      const w = window as unknown as Record<string, any>;
      const mod = w.mod;
      const waits: number[] = [];
      const client = new mod.GoogleTasksClient({ baseURL: api, sleep: async (ms: number) => void waits.push(ms) });
      client.setAccessToken(token);
      Object.assign(w, { client, waits, refresh, service });
    },
    { api: `${emulator.url}/tasks/v1`, token: accessToken, refresh: refreshToken, service: emulator.url },
  );
});

describe('Google Tasks client in Chromium', () => {
  it('reaches every kind of endpoint across origins', async () => {
    const titles = await page.evaluate(async () => {
      const { client } = window as never as { client: any };
      const list = await client.createTaskList('Errands');
      const task = await client.createTask(list.id, { title: 'Milk' });
      await client.updateTask(list.id, task.id, { notes: 'oat' });
      const second = await client.createTask(list.id, { title: 'Bread' });
      await client.moveTask(list.id, task.id, '', second.id);
      await client.completeTask(list.id, second.id);
      await client.clearCompletedTasks(list.id);
      const tasks = await client.getTasks(list.id, true);
      await client.deleteTaskList(list.id);
      return { tasks: tasks.map((t: { title: string; notes?: string }) => `${t.title}:${t.notes}`), lists: (await client.getTaskLists()).length };
    });
    expect(titles).toEqual({ tasks: ['Milk:oat'], lists: 1 });
  });

  it('sees the status and Retry-After of refused requests', async () => {
    emulator.control.faults.push(
      { path: '/tasks/v1/', status: 503, times: 2 },
      { path: '/tasks/v1/', status: 429, times: 1, headers: { 'Retry-After': '5' } },
    );
    const outcome = await page.evaluate(async () => {
      const { client, waits } = window as never as { client: any; waits: number[] };
      const lists = await client.getTaskLists();
      const missing = await client.getTask('inbox', 'nope').catch((e: Error) => e.message);
      return { lists: lists.length, waits, missing };
    });
    expect(outcome).toEqual({ lists: 1, waits: [1000, 2000, 5000], missing: 'Requested entity was not found.' });
  });

  it('renews once through the web service for three requests that meet 401', async () => {
    emulator.state.expireAccessTokens();
    const outcome = await page.evaluate(async () => {
      const { client, refresh, service } = window as never as { client: any; refresh: string; service: string };
      let renewals = 0;
      client.setTokenRefreshCallback(async () => {
        renewals += 1;
        while (client.refreshSubscribers.length < 2) await new Promise((r) => setTimeout(r, 5));
        const response = await fetch(`${service}/api/auth/refresh`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ refresh_token: refresh }),
        });
        return (await response.json()).access_token as string;
      });
      const results = await Promise.all([client.getTaskLists(), client.getTasks('inbox'), client.getTaskList('inbox')]);
      return { renewals, ok: results.length };
    });
    expect(outcome).toEqual({ renewals: 1, ok: 3 });
    const statuses = emulator.control.requests.filter((r) => r.path.startsWith('/tasks/')).map((r) => r.status);
    expect(statuses.sort()).toEqual([200, 200, 200, 401, 401, 401]);
  });

  it('reads the user information with the page\'s own fetch', async () => {
    const { accessToken } = emulator.state.issueTokens();
    const user = await page.evaluate(
      async ({ url, token }) => {
        const { mod } = window as never as { mod: any };
        return mod.fetchUserInfo(token, url);
      },
      { url: `${emulator.url}/oauth2/v2/userinfo`, token: accessToken },
    );
    expect(user).toEqual({ email: 'ada@example.com', name: 'Ada Lovelace', picture: 'https://example.com/ada.png' });
  });
});
