import { settingsAt } from './settings';

const DEVELOPMENT = {
  PROFILE: 'development',
  WEB_SERVICE_BASE_URL: 'http://127.0.0.1:8787',
  TASKS_API_BASE_URL: 'http://127.0.0.1:8787/tasks/v1',
  USER_INFO_URL: 'http://127.0.0.1:8787/oauth2/v2/userinfo',
  PRODUCT_SITE_URL: 'http://127.0.0.1:8787/site',
  SUPPORT_EMAIL: 'support@zorvik.app',
  DEMO_EMAIL: 'demo@zorvik.app',
};
const RELEASE = {
  PROFILE: 'release',
  WEB_SERVICE_BASE_URL: 'https://api.zorvik.app',
  TASKS_API_BASE_URL: 'https://tasks.googleapis.com/tasks/v1',
  USER_INFO_URL: 'https://www.googleapis.com/oauth2/v2/userinfo',
  PRODUCT_SITE_URL: 'https://zorvik.app',
  SUPPORT_EMAIL: 'support@zorvik.app',
  DEMO_EMAIL: 'demo@zorvik.app',
};

describe('settings at run time', () => {
  it("moves a development profile's emulator addresses to the program's emulator origin", () => {
    expect(settingsAt(DEVELOPMENT, 'http://127.0.0.1:41234')).toEqual({
      ...DEVELOPMENT,
      WEB_SERVICE_BASE_URL: 'http://127.0.0.1:41234',
      TASKS_API_BASE_URL: 'http://127.0.0.1:41234/tasks/v1',
      USER_INFO_URL: 'http://127.0.0.1:41234/oauth2/v2/userinfo',
      PRODUCT_SITE_URL: 'http://127.0.0.1:41234/site',
    });
  });

  it.each([
    ['a release profile, whatever the origin', RELEASE, 'http://127.0.0.1:41234'],
    ['no origin', DEVELOPMENT, undefined],
    ['a host other than loopback', DEVELOPMENT, 'http://evil.example:41234'],
    ['loopback under another name', DEVELOPMENT, 'http://localhost:41234'],
    ['a path after the port', DEVELOPMENT, 'http://127.0.0.1:41234/x'],
    ['script text', DEVELOPMENT, "http://127.0.0.1:1');alert(1);('"],
    ['not a text', DEVELOPMENT, 41234],
  ])('keeps the built settings with %s', (_, settings, origin) => {
    expect(settingsAt(settings, origin)).toBe(settings);
  });
});
