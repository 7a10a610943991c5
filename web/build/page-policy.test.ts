import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { httpOrigins, withConnectOrigins } from './page-policy';

const page = readFileSync(resolve(import.meta.dirname, '../index.html'), 'utf8');
const RELEASE_POLICY =
  "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; img-src 'self' data: https:; connect-src 'self' https:";

describe('page policy', () => {
  it('keeps the release policy text exactly', () => {
    expect(page).toContain(`content="${RELEASE_POLICY}"`);
    expect(withConnectOrigins(page, [])).toBe(page);
  });

  it('adds only the hosts of the http addresses of a development profile, on any port, to connect-src', () => {
    const origins = httpOrigins({
      WEB_SERVICE_BASE_URL: 'http://127.0.0.1:8787',
      TASKS_API_BASE_URL: 'http://127.0.0.1:8787/tasks/v1',
      USER_INFO_URL: 'https://www.googleapis.com/oauth2/v2/userinfo',
      OTHER: 'http://127.0.0.1:9999/x',
      ELSEWHERE: 'http://localhost:8787/x',
      SUPPORT_EMAIL: 'support@zorvik.app',
    });
    expect(origins).toEqual(['http://127.0.0.1:*', 'http://localhost:*']);
    const dev = withConnectOrigins(page, origins);
    expect(dev).toContain(`connect-src 'self' https: http://127.0.0.1:* http://localhost:*"`);
    expect(dev.replace(' http://127.0.0.1:* http://localhost:*', '')).toBe(page);
  });
});
