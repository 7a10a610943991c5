import { useRef } from 'react';
import { useTranslation } from 'react-i18next';

export interface DueDateRowProps {
  value: string;
  onChange: (date: string) => void;
}

/** The due date: a date field that stays invisible behind its placeholder until a date is set. */
export function DueDateRow({ value, onChange }: DueDateRowProps) {
  const { t } = useTranslation(['tasks', 'common']);
  const inputRef = useRef<HTMLInputElement>(null);
  const openPicker = () => {
    const input = inputRef.current;
    if (!input) return;
    try {
      input.showPicker();
    } catch {
      // Pages without picker support (or without a user gesture) still get the field focused.
      input.focus();
    }
  };

  return (
    <div className="flex items-center gap-2 text-task-desc">
      <button type="button" aria-label="📅" className="shrink-0" onClick={openPicker}>
        📅
      </button>
      <div className="relative min-w-0 flex-1">
        <input
          ref={inputRef}
          id="due-date-input"
          type="date"
          aria-label={t('detail.datePlaceholder')}
          className={`w-full bg-transparent outline-none ${value ? 'text-accent' : 'opacity-0'}`}
          value={value}
          onChange={(event) => onChange(event.target.value)}
        />
        {!value && (
          <span className="pointer-events-none absolute inset-0 flex items-center text-text-secondary">
            {t('detail.datePlaceholder')}
          </span>
        )}
      </div>
      {value ? (
        <button
          type="button"
          aria-label="✕"
          className="shrink-0 text-small text-text-secondary hover:text-danger"
          onClick={() => onChange('')}
        >
          ✕
        </button>
      ) : (
        <button type="button" aria-label="📅" className="shrink-0" onClick={openPicker}>
          📅
        </button>
      )}
    </div>
  );
}
