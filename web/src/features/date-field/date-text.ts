import { dateLocale } from '@/features/task-pane/format-due-label';
import { parseDueDate } from '@/lib/dates';

// A date field shows its date as the interface language writes a date in
// digits (3/12/2026 in English, 2026/3/12 in Chinese), and reads back what the
// user types in that form or as 2026-03-12.

const pad2 = (value: number) => String(value).padStart(2, '0');

/** YYYY-MM-DD of a local calendar date. */
export function isoDate(date: Date): string {
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

/** The local calendar date of YYYY-MM-DD, or undefined for an empty or invalid text. */
export function localDate(iso: string): Date | undefined {
  return parseDueDate(iso) ?? undefined;
}

function numericFormat(language: string) {
  return new Intl.DateTimeFormat(dateLocale(language), { year: 'numeric', month: 'numeric', day: 'numeric' });
}

/** The date YYYY-MM-DD as the language writes it, or empty. */
export function formatDateText(iso: string, language: string): string {
  const date = localDate(iso);
  return date === undefined ? '' : numericFormat(language).format(date);
}

type Part = 'year' | 'month' | 'day';

// The order in which the language writes the three parts: month, day, year
// in American English; year, month, day in Chinese.
function partOrder(language: string): Part[] {
  return numericFormat(language)
    .formatToParts(new Date(2001, 10, 22))
    .map((part) => part.type)
    .filter((type): type is Part => type === 'year' || type === 'month' || type === 'day');
}

/**
 * The date that a typed text names, as YYYY-MM-DD: three groups of digits
 * with anything between them, year first when it has four digits, else in the
 * language's order; a two-digit year is of this century. Empty for a text of
 * blanks, null for one that names no date of the calendar.
 */
export function readDateText(text: string, language: string): string | null {
  if (text.trim() === '') return '';
  const groups = text.match(/\d+/g);
  if (groups === null || groups.length !== 3) return null;
  const order: Part[] = groups[0].length === 4 ? ['year', 'month', 'day'] : partOrder(language);
  const value = Object.fromEntries(order.map((part, index) => [part, Number(groups[index])])) as Record<Part, number>;
  const yearText = groups[order.indexOf('year')];
  if (yearText.length !== 2 && yearText.length !== 4) return null;
  const year = yearText.length === 2 ? 2000 + value.year : value.year;
  const iso = `${String(year).padStart(4, '0')}-${pad2(value.month)}-${pad2(value.day)}`;
  return localDate(iso) === undefined ? null : iso;
}
