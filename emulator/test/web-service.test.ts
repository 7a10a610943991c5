import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, it } from 'node:test';
import { startSession } from './helpers.ts';
import type { Session } from './helpers.ts';

describe('web service', () => {
  let s: Session;
  before(async () => {
    s = await startSession();
  });
  after(() => s.emulator.close());

  it('signs in through a page that leads to the callback URL with working tokens', async () => {
    const response = await fetch(`${s.emulator.url}/api/auth/google`);
    const html = await response.text();
    const href = /id="continue" href="([^"]+)"/.exec(html)?.[1].replaceAll('&#38;', '&');
    assert.ok(href?.startsWith('zorvik://oauth/callback?'));
    const query = new URL(href!).searchParams;
    assert.equal(query.get('expires_in'), '3600');
    const lists = await s.call('GET', '/tasks/v1/users/@me/lists', undefined, query.get('access_token'));
    assert.equal(lists.status, 200);
  });

  it('renews access tokens for known refresh tokens only', async () => {
    const renew = (body: unknown) =>
      fetch(`${s.emulator.url}/api/auth/refresh`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
    const good = await renew({ refresh_token: s.refreshToken });
    assert.equal(good.status, 200);
    const answer = (await good.json()) as { access_token: string; expires_in: number };
    assert.equal(answer.expires_in, 3600);
    assert.equal((await s.call('GET', '/tasks/v1/users/@me/lists', undefined, answer.access_token)).status, 200);
    assert.equal((await renew({ refresh_token: 'unknown' })).status, 401);
    assert.equal((await renew({})).status, 400);
  });

  it('answers CORS preflights for bearer requests and exposes Retry-After', async () => {
    const preflight = await fetch(`${s.emulator.url}/tasks/v1/users/@me/lists`, {
      method: 'OPTIONS',
      headers: { Origin: 'zorvik://localhost', 'Access-Control-Request-Method': 'PATCH', 'Access-Control-Request-Headers': 'authorization,content-type' },
    });
    assert.equal(preflight.status, 204);
    assert.equal(preflight.headers.get('access-control-allow-origin'), 'zorvik://localhost');
    assert.equal(preflight.headers.get('access-control-allow-headers'), 'authorization,content-type');
    assert.equal(preflight.headers.get('access-control-allow-methods'), 'PATCH');
    const plain = await fetch(`${s.emulator.url}/download/version.json`, { headers: { Origin: 'http://page' } });
    assert.equal(plain.headers.get('access-control-allow-origin'), 'http://page');
    assert.match(plain.headers.get('access-control-expose-headers') ?? '', /Retry-After/);
  });

  it('serves the version file and the update endpoint as configured', async () => {
    await s.control('PUT', 'version', { status: 404, body: { error: 'gone' } });
    assert.equal((await fetch(`${s.emulator.url}/download/version.json`)).status, 404);
    await s.control('PUT', 'version', { body: { version: '1.0.0', downloadUrl: 'https://x/y', releaseNotes: 'n' } });
    assert.equal(((await (await fetch(`${s.emulator.url}/download/version.json`)).json()) as any).version, '1.0.0');
    assert.equal((await fetch(`${s.emulator.url}/api/update/linux/x86_64/0.9.1`)).status, 204);
    await s.control('PUT', 'update', { version: '0.9.10', url: 'https://x/pkg', signature: 'sig' });
    assert.equal((await fetch(`${s.emulator.url}/api/update/linux/x86_64/0.9.10`)).status, 204);
    const offer = await fetch(`${s.emulator.url}/api/update/linux/x86_64/0.9.9`);
    assert.equal(offer.status, 200);
    assert.equal(((await offer.json()) as any).version, '0.9.10');
  });

  it('plays injected faults in order, then answers normally', async () => {
    await s.control('POST', 'faults', {
      faults: [
        { path: '/download/', status: 503, times: 2 },
        { path: '/download/', status: 429, headers: { 'Retry-After': '7' } },
      ],
    });
    const statuses = [];
    let retryAfter = null;
    for (let i = 0; i < 4; i++) {
      const response = await fetch(`${s.emulator.url}/download/version.json`);
      statuses.push(response.status);
      retryAfter ??= response.headers.get('retry-after');
    }
    assert.deepEqual(statuses, [503, 503, 429, 200]);
    assert.equal(retryAfter, '7');
    await s.control('POST', 'faults', { path: '/download/', drop: true });
    await assert.rejects(fetch(`${s.emulator.url}/download/version.json`));
  });
});

describe('command line', () => {
  it('prints its URL, serves the seed, and stops on SIGTERM', async () => {
    const dir = await mkdtemp(join(tmpdir(), 'zorvik-emulator-'));
    const seed = join(dir, 'seed.json');
    await writeFile(seed, JSON.stringify({ accessTokens: ['seeded'], taskLists: [{ id: 'l1', title: 'Seeded', tasks: [{ title: 'hello' }] }] }));
    const child = spawn(process.execPath, ['bin/emulator.mjs', '--port', '0', '--seed', seed], { stdio: ['ignore', 'pipe', 'inherit'] });
    try {
      const url = await new Promise<string>((resolve, reject) => {
        createInterface({ input: child.stdout }).once('line', resolve);
        child.once('exit', () => reject(new Error('emulator exited early')));
      });
      assert.match(url, /^http:\/\/127\.0\.0\.1:\d+$/);
      const response = await fetch(`${url}/tasks/v1/lists/l1/tasks`, { headers: { Authorization: 'Bearer seeded' } });
      assert.deepEqual(((await response.json()) as any).items.map((task: any) => task.title), ['hello']);
    } finally {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
      await rm(dir, { recursive: true, force: true });
    }
  });
});
