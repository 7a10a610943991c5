import { compareVersions } from './versions';
import { toCamelCaseKeys } from './keys';
import { parseOAuthCallback } from './oauth-callback';

describe('toCamelCaseKeys', () => {
  it.each([
    ['expires_in', 'expiresIn'],
    ['a_b_c', 'aBC'],
    ['list_2', 'list_2'],
    ['big_Deal', 'big_Deal'],
    ['trailing_', 'trailing_'],
    ['already', 'already'],
  ])('renames %s to %s', (key, expected) => {
    expect(Object.keys(toCamelCaseKeys({ [key]: 1 }) as object)).toEqual([expected]);
  });

  it('converts nested objects and lists, and leaves other values alone', () => {
    expect(toCamelCaseKeys({ outer_key: [{ inner_key: null }, 3, 'x_y'] })).toEqual({
      outerKey: [{ innerKey: null }, 3, 'x_y'],
    });
    expect(toCamelCaseKeys(null)).toBeNull();
    expect(toCamelCaseKeys('some_text')).toBe('some_text');
  });

  it('keeps the list ids of the cached task map, converting the tasks under them', () => {
    const cache = toCamelCaseKeys({
      taskLists: [{ id: 'my_list', title: 'Mine' }],
      tasks: { my_list: [{ id: 't1', due_date: 'x' }] },
      last_sync: 5,
    });
    expect(cache).toEqual({
      taskLists: [{ id: 'my_list', title: 'Mine' }],
      tasks: { my_list: [{ id: 't1', dueDate: 'x' }] },
      lastSync: 5,
    });
  });
});

describe('parseOAuthCallback', () => {
  const base = 'zorvik://oauth/callback';
  it.each([
    [`${base}?access_token=a&refresh_token=r&expires_in=120`, { accessToken: 'a', refreshToken: 'r', expiresIn: 120 }],
    [`${base}?access_token=a%2Fb%3D&refresh_token=one+two`, { accessToken: 'a/b=', refreshToken: 'one two', expiresIn: 3600 }],
    [`${base}?refresh_token=r&expires_in=`, { accessToken: '', refreshToken: 'r', expiresIn: 3600 }],
    [`${base}?access_token=&expires_in=90s#frag`, { accessToken: '', refreshToken: '', expiresIn: 90 }],
  ])('reads %s', (url, expected) => {
    expect(parseOAuthCallback(url)).toEqual(expected);
  });

  it('gives NaN for a lifetime without leading digits', () => {
    expect(parseOAuthCallback(`${base}?access_token=a&expires_in=soon`).expiresIn).toBeNaN();
  });
});

describe('compareVersions', () => {
  it.each([
    ['0.9.10', '0.9.9', 1],
    ['0.9.9', '0.9.10', -1],
    ['1.0', '1.0.0', 0],
    ['1.0.0.0', '1', 0],
    ['1.x.2', '1.0.2', 0],
    ['2', '1.99.99', 1],
    ['0.9.1', '0.9.1', 0],
  ])('compares %s with %s as %i', (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
  });
});
