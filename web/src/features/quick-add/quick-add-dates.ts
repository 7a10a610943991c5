import { addDays, formatDueDate, parseDueDate } from '@/lib/dates';

export type DateChip = 'today' | 'tomorrow' | 'nextWeek';
export type DateChoice = DateChip | 'custom' | null;

/** The chips in the order they are shown, with the local calendar days each one adds. */
export const DATE_CHIPS: readonly { chip: DateChip; days: number }[] = [
  { chip: 'today', days: 0 },
  { chip: 'tomorrow', days: 1 },
  { chip: 'nextWeek', days: 7 },
];

/** The due text a chip stands for at the moment `now`; month and year ends roll over. */
export function chipDueDate(chip: DateChip, now: Date = new Date()): string {
  const days = DATE_CHIPS.find((entry) => entry.chip === chip)?.days ?? 0;
  return formatDueDate(addDays(now, days));
}

/** The due text for a date field's value (YYYY-MM-DD), or empty when the field was cleared. */
export function fieldDueDate(value: string): string {
  const date = parseDueDate(value);
  return date === null ? '' : formatDueDate(date);
}
