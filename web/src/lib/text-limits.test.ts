import { describe, expect, it } from 'vitest';
import { fitTo, NOTES_MAX_LENGTH, TITLE_MAX_LENGTH } from './text-limits';

describe('fitTo', () => {
  it.each([
    ['a text within the limit, unchanged', 'abc', 3, 'abc'],
    ['a longer text, cut', 'abcdef', 4, 'abcd'],
    ['a cut through a character of two units, before it', `ab${'😀'}`, 3, 'ab'],
    ['a cut after such a character, whole', `a${'😀'}b`, 3, `a${'😀'}`],
  ])('gives %s', (_case, text, max, expected) => {
    expect(fitTo(text, max)).toBe(expected);
  });

  it('holds Google\'s limits', () => {
    expect([TITLE_MAX_LENGTH, NOTES_MAX_LENGTH]).toEqual([1024, 8192]);
    expect(fitTo('x'.repeat(1100), TITLE_MAX_LENGTH)).toHaveLength(1024);
  });
});
