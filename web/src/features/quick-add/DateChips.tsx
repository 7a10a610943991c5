import { useTranslation } from 'react-i18next';

import { DATE_CHIPS } from './quick-add-dates';

import type { DateChip, DateChoice } from './quick-add-dates';

export interface DateRowProps {
  choice: DateChoice;
  dueText: string;
  onChip: (chip: DateChip) => void;
  onField: (value: string) => void;
}

/** The three date chips and the date field, which shows a date only while it set the due date. */
export function DateRow({ choice, dueText, onChip, onField }: DateRowProps) {
  const { t } = useTranslation(['tasks', 'common']);
  const custom = choice === 'custom';
  return (
    <div className="flex items-center gap-2">
      {DATE_CHIPS.map(({ chip }) => (
        <button
          key={chip}
          type="button"
          aria-pressed={choice === chip}
          className={`shrink-0 rounded-lg px-3 py-1.5 text-tag ${
            choice === chip
              ? 'bg-accent text-white'
              : 'bg-bg-secondary text-text-secondary hover:bg-hover hover:text-text-primary'
          }`}
          onClick={() => onChip(chip)}
        >
          {t(`common:dates.${chip}`)}
        </button>
      ))}
      <input
        type="date"
        className={`min-w-0 flex-1 rounded-lg bg-bg-secondary px-3 py-1 text-tag outline-none ${
          custom ? 'text-accent ring-2 ring-accent' : 'text-text-secondary'
        }`}
        value={custom ? dueText.slice(0, 10) : ''}
        onChange={(event) => onField(event.target.value)}
      />
    </div>
  );
}
