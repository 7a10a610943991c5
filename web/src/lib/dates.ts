// Due dates on Google Tasks name a calendar date, not a moment: the service
// stores them as midnight UTC of that date ("2026-03-12T00:00:00.000Z"). Every
// test here therefore reads the first ten characters as a plain date and
// compares it with calendar dates of the local time zone, so a task due on
// day D counts as due on local day D east and west of UTC alike.

const DUE_TIME_SUFFIX = 'T00:00:00.000Z';
const MS_PER_DAY = 86_400_000;
const DUE_DATE_PATTERN = /^(\d{4})-(\d{2})-(\d{2})$/;

function pad2(value: number): string {
  return String(value).padStart(2, '0');
}

/** The due text for the local calendar date of a moment; the time of day plays no part. */
export function formatDueDate(moment: Date): string {
  const year = String(moment.getFullYear());
  return `${year}-${pad2(moment.getMonth() + 1)}-${pad2(moment.getDate())}${DUE_TIME_SUFFIX}`;
}

/** A copy of the moment at local midnight of its own calendar date. */
export function startOfDay(moment: Date): Date {
  const copy = new Date(moment.getTime());
  copy.setHours(0, 0, 0, 0);
  return copy;
}

/** The moment moved by whole local calendar days; month and year ends roll over. */
export function addDays(moment: Date, days: number): Date {
  const copy = new Date(moment.getTime());
  copy.setDate(copy.getDate() + days);
  return copy;
}

interface CalendarDate {
  year: number;
  monthIndex: number;
  day: number;
}

// Reads the date of a due text's first ten characters, rejecting dates that
// the calendar would roll over, such as 2026-02-30 or month 13.
function readDueDate(due: string): CalendarDate | null {
  const match = DUE_DATE_PATTERN.exec(due.slice(0, 10));
  if (!match) return null;
  const date = { year: Number(match[1]), monthIndex: Number(match[2]) - 1, day: Number(match[3]) };
  const check = new Date(0);
  check.setUTCFullYear(date.year, date.monthIndex, date.day);
  const valid =
    check.getUTCFullYear() === date.year && check.getUTCMonth() === date.monthIndex && check.getUTCDate() === date.day;
  return valid ? date : null;
}

// Day numbers count calendar days since 1970-01-01 without any time zone, so
// the difference of two of them is exact across daylight-saving changes.
function dayNumber({ year, monthIndex, day }: CalendarDate): number {
  const utc = new Date(0);
  utc.setUTCFullYear(year, monthIndex, day);
  return Math.round(utc.getTime() / MS_PER_DAY);
}

function dueDayNumber(due: string): number | null {
  const date = readDueDate(due);
  return date === null ? null : dayNumber(date);
}

function localDayNumber(moment: Date): number {
  return dayNumber({ year: moment.getFullYear(), monthIndex: moment.getMonth(), day: moment.getDate() });
}

/**
 * Calendar days from the local date of `now` to the due date: 0 for today,
 * negative when past; null when the due text does not start with a valid date.
 */
export function dueDayDifference(due: string, now: Date = new Date()): number | null {
  const dueDay = dueDayNumber(due);
  return dueDay === null ? null : dueDay - localDayNumber(now);
}

/** The due date as local midnight of its calendar date (for display), or null when invalid. */
export function parseDueDate(due: string): Date | null {
  const date = readDueDate(due);
  if (date === null) return null;
  const local = new Date(0);
  local.setFullYear(date.year, date.monthIndex, date.day);
  return startOfDay(local);
}

/** Orders two due texts by their calendar dates; an invalid text sorts after every valid one. */
export function compareDueDates(a: string, b: string): number {
  const dayA = dueDayNumber(a);
  const dayB = dueDayNumber(b);
  if (dayA === null || dayB === null) return (dayA === null ? 1 : 0) - (dayB === null ? 1 : 0);
  return dayA - dayB;
}

export function isToday(due: string, now: Date = new Date()): boolean {
  return dueDayDifference(due, now) === 0;
}

export function isTomorrow(due: string, now: Date = new Date()): boolean {
  return dueDayDifference(due, now) === 1;
}

export function isAfterTomorrow(due: string, now: Date = new Date()): boolean {
  return dueDayDifference(due, now) === 2;
}

export function isPast(due: string, now: Date = new Date()): boolean {
  const difference = dueDayDifference(due, now);
  return difference !== null && difference < 0;
}
