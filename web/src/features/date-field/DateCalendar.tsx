import { useCallback, useRef, useState } from 'react';
import { DayPicker } from 'react-day-picker';
import { enUS, zhCN, zhTW } from 'react-day-picker/locale';
import { useTranslation } from 'react-i18next';

import { isoDate, localDate } from './date-text';
import { useOutsidePress } from '@/features/main-layout/use-outside-press';

import type { FocusEvent, KeyboardEvent, RefObject } from 'react';

const LOCALES = { en: enUS, 'zh-TW': zhTW, 'zh-CN': zhCN } as const;

export interface DateCalendarProps {
  /** The date as YYYY-MM-DD, or empty. */
  value: string;
  /** A day was picked (YYYY-MM-DD), or the picked day pressed again (empty). */
  onPick: (value: string) => void;
  /**
   * Escape (`returnFocus`: the focus goes back to the field), or a press or
   * the focus outside the calendar (the focus stays where the user put it).
   */
  onClose: (returnFocus: boolean) => void;
  /** Elements outside the calendar whose press does not close it (its toggle button). */
  partners?: readonly RefObject<HTMLElement | null>[];
  /** `compact` for the small quick-add window. */
  size?: 'regular' | 'compact';
  className?: string;
}

/**
 * The month grid of a date field. It opens with the focus on the chosen day
 * (or today): the arrow keys move by a day or a week, Page Up and Page Down by
 * a month, Enter or Space picks; a picked day closes it, as a click does.
 */
export function DateCalendar({ value, onPick, onClose, partners = [], size = 'regular', className = '' }: DateCalendarProps) {
  const { t, i18n } = useTranslation(['tasks', 'common']);
  const selected = localDate(value);
  const box = useRef<HTMLDivElement>(null);
  const [refs] = useState(() => [box, ...partners]);
  const close = useCallback(() => onClose(false), [onClose]);
  useOutsidePress(refs, true, close);

  const onKeyDown = (event: KeyboardEvent) => {
    // The calendar's keys stay in it: Enter picks a day here, it does not add
    // a task in quick add, and Escape closes the calendar, not the window.
    if (event.key === 'Escape') {
      event.preventDefault();
      onClose(true);
    }
    if (event.key === 'Escape' || event.key === 'Enter' || event.key === ' ') event.stopPropagation();
  };
  const onBlur = (event: FocusEvent) => {
    const next = event.relatedTarget as Node | null;
    if (next !== null && !refs.some((ref) => ref.current?.contains(next))) onClose(false);
  };

  return (
    <div
      ref={box}
      role="dialog"
      aria-label={t('detail.datePlaceholder')}
      data-date-calendar={size}
      className={`date-calendar no-drag rounded-lg border border-border bg-bg-primary p-2 text-task-desc text-text-primary shadow-lg ${className}`}
      onKeyDown={onKeyDown}
      onBlur={onBlur}
    >
      <DayPicker
        mode="single"
        autoFocus
        showOutsideDays
        selected={selected}
        defaultMonth={selected}
        locale={LOCALES[i18n.language as keyof typeof LOCALES] ?? enUS}
        onSelect={(day) => onPick(day ? isoDate(day) : '')}
      />
    </div>
  );
}
