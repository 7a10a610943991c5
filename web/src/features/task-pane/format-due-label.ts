import { dueDayDifference, isPast, parseDueDate } from '@/lib/dates';

const DATE_LOCALES: Readonly<Record<string, string>> = {
  en: 'en-US',
  'zh-TW': 'zh-TW',
  'zh-CN': 'zh-CN',
};

/** The locale in which a language writes dates; any language without one writes American English. */
export const dateLocale = (language: string): string => DATE_LOCALES[language] ?? 'en-US';

/**
 * The text of a task's due tag: "Overdue", "Today" or "Tomorrow" for the near
 * days, else the date with short weekday, short month and day in the
 * language's locale. `translate` looks up keys of the common namespace.
 */
export function formatDueLabel(
  due: string,
  translate: (key: string) => string,
  language: string,
  now: Date = new Date(),
): string {
  const difference = dueDayDifference(due, now);
  const date = parseDueDate(due);
  if (difference === null || date === null) return due.slice(0, 10);
  if (difference < 0) return translate('common:dates.overdue');
  if (difference === 0) return translate('common:dates.today');
  if (difference === 1) return translate('common:dates.tomorrow');
  return date.toLocaleDateString(dateLocale(language), { weekday: 'short', month: 'short', day: 'numeric' });
}

/** The due tag turns red only for an open task whose due date lies before today. */
export function isOverdue(task: { due?: string | null; status?: string }, now: Date = new Date()): boolean {
  return !!task.due && task.status !== 'completed' && isPast(task.due, now);
}
