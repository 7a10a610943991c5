import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { DATE_CHIPS } from './quick-add-dates';
import { LazyDateCalendar } from '@/features/date-field/LazyDateCalendar';
import { DateTextInput } from '@/features/date-field/DateTextInput';

import type { DateChip, DateChoice } from './quick-add-dates';

export interface DateRowProps {
  choice: DateChoice;
  dueText: string;
  onChip: (chip: DateChip) => void;
  onField: (value: string) => void;
}

/**
 * The three date chips and the date field, which shows a date (in the
 * interface language's form) only while it set the due date. Its calendar
 * covers the small window, which has no room below the row.
 */
export function DateRow({ choice, dueText, onChip, onField }: DateRowProps) {
  const { t } = useTranslation(['tasks', 'common']);
  const custom = choice === 'custom';
  const value = custom ? dueText.slice(0, 10) : '';
  const field = useRef<HTMLInputElement>(null);
  const opener = useRef<HTMLButtonElement>(null);
  const [partners] = useState(() => [opener]);
  const [pickerOpen, setPickerOpen] = useState(false);

  const closePicker = (returnFocus: boolean) => {
    setPickerOpen(false);
    if (returnFocus) field.current?.focus();
  };

  return (
    <div className="flex items-center gap-2">
      {DATE_CHIPS.map(({ chip }) => (
        <button
          key={chip}
          type="button"
          aria-pressed={choice === chip}
          className={`shrink-0 whitespace-nowrap rounded-lg px-3 py-1.5 text-tag ${
            choice === chip
              ? 'bg-accent text-white'
              : 'bg-bg-secondary text-text-secondary hover:bg-hover hover:text-text-primary'
          }`}
          onClick={() => onChip(chip)}
        >
          {t(`common:dates.${chip}`)}
        </button>
      ))}
      <div
        className={`flex min-w-0 flex-1 items-center rounded-lg bg-bg-secondary text-tag focus-within:ring-2 focus-within:ring-accent ${
          custom ? 'text-accent ring-2 ring-accent' : 'text-text-secondary'
        }`}
      >
        <DateTextInput
          ref={field}
          label={t('detail.datePlaceholder')}
          className="min-w-0 flex-1 bg-transparent py-1.5 pl-3 outline-none"
          value={value}
          onChange={onField}
          onOpenPicker={() => setPickerOpen(true)}
        />
        <button
          ref={opener}
          type="button"
          aria-label="📅"
          aria-expanded={pickerOpen}
          className="shrink-0 select-none rounded-lg px-2 py-1"
          onClick={() => setPickerOpen((open) => !open)}
        >
          📅
        </button>
      </div>
      {pickerOpen && (
        <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/30">
          <LazyDateCalendar
            value={value}
            size="compact"
            partners={partners}
            onPick={(date) => {
              onField(date);
              closePicker(true);
            }}
            onClose={closePicker}
          />
        </div>
      )}
    </div>
  );
}
