import { describe, expect, it } from 'vitest';

import { formatDateText, readDateText } from './date-text';

describe('date texts of the date fields', () => {
  it.each([
    ['en', '2026-03-12', '3/12/2026'],
    ['zh-TW', '2026-03-12', '2026/3/12'],
    ['zh-CN', '2026-12-01', '2026/12/1'],
    ['fr', '2026-03-12', '3/12/2026'],
    ['en', '', ''],
    ['en', 'not a date', ''],
  ])('writes a date in %s as the language does', (language, iso, text) => {
    expect(formatDateText(iso, language)).toBe(text);
  });

  it.each([
    ['en', '3/12/2026', '2026-03-12'],
    ['en', '03-12-26', '2026-03-12'],
    ['en', '2026-03-12', '2026-03-12'],
    ['zh-TW', '2026/3/12', '2026-03-12'],
    ['zh-CN', '2026年3月12日', '2026-03-12'],
    ['en', '  ', ''],
    ['en', '2/30/2026', null],
    ['en', '13/1/2026', null],
    ['zh-CN', '3/12', null],
    ['en', 'tomorrow', null],
    ['en', '3/12/202', null],
  ])('reads what is typed in %s: %j', (language, text, iso) => {
    expect(readDateText(text, language)).toBe(iso);
  });

  it.each(['en', 'zh-TW', 'zh-CN'])('reads back the text it writes in %s', (language) => {
    expect(readDateText(formatDateText('2027-01-31', language), language)).toBe('2027-01-31');
  });
});
