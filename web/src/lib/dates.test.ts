import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  addDays,
  compareDueDates,
  dueDayDifference,
  formatDueDate,
  isAfterTomorrow,
  isPast,
  isToday,
  isTomorrow,
  parseDueDate,
  startOfDay,
} from './dates';

// These tests build every moment from local clock readings, so they hold in
// any time zone; `make test` runs them east and west of UTC.
const due = (date: string) => `${date}T00:00:00.000Z`;

afterEach(() => {
  vi.useRealTimers();
});

describe('formatDueDate', () => {
  it.each([
    [new Date(2026, 0, 5, 0, 0, 1), '2026-01-05T00:00:00.000Z'],
    [new Date(2026, 11, 31, 23, 59, 59), '2026-12-31T00:00:00.000Z'],
    [new Date(2027, 0, 1, 0, 0, 0), '2027-01-01T00:00:00.000Z'],
  ])('writes the local calendar date of %s', (moment, expected) => {
    expect(formatDueDate(moment)).toBe(expected);
  });

  it('rolls month and year ends over when moved by local days', () => {
    expect(formatDueDate(addDays(new Date(2026, 11, 28, 22, 0), 7))).toBe(due('2027-01-04'));
    expect(formatDueDate(addDays(new Date(2026, 11, 31, 23, 30), 1))).toBe(due('2027-01-01'));
    expect(formatDueDate(addDays(new Date(2027, 0, 1, 0, 30), -1))).toBe(due('2026-12-31'));
  });
});

describe('startOfDay', () => {
  it('is a copy at local midnight of the same calendar date', () => {
    const moment = new Date(2026, 2, 8, 23, 45, 12, 345);
    const start = startOfDay(moment);
    expect(start).not.toBe(moment);
    expect(moment.getHours()).toBe(23);
    expect([start.getFullYear(), start.getMonth(), start.getDate()]).toEqual([2026, 2, 8]);
    expect([start.getHours(), start.getMinutes(), start.getSeconds(), start.getMilliseconds()]).toEqual([0, 0, 0, 0]);
  });
});

describe('due-date tests', () => {
  // Late evening and just after midnight are where a UTC reading of the due
  // text would be a day off, in one direction or the other.
  const clocks = [
    ['just after midnight', new Date(2026, 11, 31, 0, 5)],
    ['late evening', new Date(2026, 11, 31, 23, 55)],
  ] as const;

  it.each(clocks)('compare with local calendar dates %s across the year end', (_label, now) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(now);
    const cases: [string, boolean, boolean, boolean, boolean][] = [
      // due date, today, tomorrow, after tomorrow, past
      ['2026-12-31', true, false, false, false],
      ['2027-01-01', false, true, false, false],
      ['2027-01-02', false, false, true, false],
      ['2027-01-03', false, false, false, false],
      ['2026-12-30', false, false, false, true],
      ['2025-12-31', false, false, false, true],
    ];
    for (const [date, today, tomorrow, afterTomorrow, past] of cases) {
      expect([isToday(due(date)), isTomorrow(due(date)), isAfterTomorrow(due(date)), isPast(due(date))]).toEqual([
        today,
        tomorrow,
        afterTomorrow,
        past,
      ]);
    }
  });

  it('cross month ends, leap days and daylight-saving changes', () => {
    expect(isTomorrow(due('2027-03-01'), new Date(2027, 1, 28, 23, 0))).toBe(true);
    expect(isAfterTomorrow(due('2028-03-01'), new Date(2028, 1, 28, 12, 0))).toBe(true);
    expect(dueDayDifference(due('2026-03-09'), new Date(2026, 2, 7, 23, 30))).toBe(2);
    expect(dueDayDifference(due('2026-11-02'), new Date(2026, 10, 1, 0, 30))).toBe(1);
    expect(isToday(due('2026-04-05'), new Date(2026, 3, 5, 0, 0))).toBe(true);
  });

  it('read only the first ten characters', () => {
    const now = new Date(2026, 5, 15, 12, 0);
    expect(isToday('2026-06-15', now)).toBe(true);
    expect(isToday('2026-06-15T23:59:59.999-10:00', now)).toBe(true);
  });

  it.each(['', 'tomorrow', '2026-02-30T00:00:00.000Z', '2026-13-01T00:00:00.000Z', '2026-6-15T00:00:00.000Z', '15-06-2026'])(
    'pass none for the invalid due text %j',
    (text) => {
      const now = new Date(2026, 5, 15, 12, 0);
      expect([isToday(text, now), isTomorrow(text, now), isAfterTomorrow(text, now), isPast(text, now)]).toEqual([
        false,
        false,
        false,
        false,
      ]);
      expect(dueDayDifference(text, now)).toBeNull();
      expect(parseDueDate(text)).toBeNull();
    },
  );
});

describe('parseDueDate and compareDueDates', () => {
  it('give the calendar date at local midnight', () => {
    const date = parseDueDate(due('2025-03-12'));
    expect(date && [date.getFullYear(), date.getMonth(), date.getDate(), date.getHours()]).toEqual([2025, 2, 12, 0]);
  });

  it('order by calendar date with invalid texts last', () => {
    const texts = ['2026-03-05', 'bad', '2026-03-01', '2025-12-31'].map(due);
    expect([...texts].sort(compareDueDates)).toEqual(['2025-12-31', '2026-03-01', '2026-03-05', 'bad'].map(due));
  });
});
