import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { LazyDateCalendar } from '@/features/date-field/LazyDateCalendar';
import { DateTextInput } from '@/features/date-field/DateTextInput';

export interface DueDateRowProps {
  value: string;
  onChange: (date: string) => void;
}

/**
 * The due date: a field that shows the date in the interface language and
 * takes a typed one, the calendar that its "📅" buttons (or ArrowDown in the
 * field) open below the row, and "✕" to clear it.
 */
export function DueDateRow({ value, onChange }: DueDateRowProps) {
  const { t } = useTranslation(['tasks', 'common']);
  const field = useRef<HTMLInputElement>(null);
  const openers = [useRef<HTMLButtonElement>(null), useRef<HTMLButtonElement>(null)] as const;
  const [pickerOpen, setPickerOpen] = useState(false);

  const closePicker = (returnFocus: boolean) => {
    setPickerOpen(false);
    if (returnFocus) field.current?.focus();
  };
  const pick = (date: string) => {
    onChange(date);
    closePicker(true);
  };
  const opener = (index: 0 | 1) => (
    <button
      ref={openers[index]}
      type="button"
      aria-label="📅"
      aria-expanded={pickerOpen}
      className="shrink-0 select-none"
      onClick={() => setPickerOpen((open) => !open)}
    >
      📅
    </button>
  );

  return (
    <div>
      <div className="flex items-center gap-2 text-task-desc">
        {opener(0)}
        <DateTextInput
          ref={field}
          id="due-date-input"
          label={t('detail.datePlaceholder')}
          placeholder={t('detail.datePlaceholder')}
          className={`min-w-0 flex-1 rounded bg-transparent px-1 outline-none placeholder:text-text-secondary focus:ring-2 focus:ring-accent ${value ? 'text-accent' : ''}`}
          value={value}
          onChange={onChange}
          onOpenPicker={() => setPickerOpen(true)}
        />
        {value ? (
          <button
            type="button"
            aria-label="✕"
            className="shrink-0 select-none text-small text-text-secondary hover:text-danger"
            onClick={() => onChange('')}
          >
            ✕
          </button>
        ) : (
          opener(1)
        )}
      </div>
      {pickerOpen && <LazyDateCalendar value={value} onPick={pick} onClose={closePicker} partners={openers} className="mt-2" />}
    </div>
  );
}
