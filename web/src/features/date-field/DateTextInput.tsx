import { forwardRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { formatDateText, readDateText } from './date-text';
import { prefetchCalendar } from './LazyDateCalendar';

export interface DateTextInputProps {
  /** The date as YYYY-MM-DD, or empty. */
  value: string;
  /** Called with YYYY-MM-DD, or empty when the user cleared the field. */
  onChange: (value: string) => void;
  /** ArrowDown in the field: the calendar is asked for. */
  onOpenPicker: () => void;
  label: string;
  id?: string;
  placeholder?: string;
  className?: string;
}

/**
 * A date typed or shown as text in the interface language's form. What is
 * typed counts on Enter or when the field is left; a text that names no date
 * gives way to the date the field had, and an emptied field clears it.
 */
export const DateTextInput = forwardRef<HTMLInputElement, DateTextInputProps>(function DateTextInput(
  { value, onChange, onOpenPicker, label, id, placeholder, className = '' },
  ref,
) {
  const { i18n } = useTranslation();
  const language = i18n.language;
  // What the user is typing; null while the field shows the date itself.
  const [draft, setDraft] = useState<string | null>(null);

  const commit = () => {
    if (draft === null) return;
    const date = readDateText(draft, language);
    setDraft(null);
    if (date !== null && date !== value) onChange(date);
  };

  return (
    <input
      ref={ref}
      id={id}
      type="text"
      autoComplete="off"
      aria-label={label}
      aria-haspopup="dialog"
      placeholder={placeholder}
      className={className}
      value={draft ?? formatDateText(value, language)}
      onChange={(event) => setDraft(event.target.value)}
      onFocus={prefetchCalendar}
      onBlur={commit}
      onKeyDown={(event) => {
        if (event.key === 'ArrowDown') {
          event.preventDefault();
          commit();
          onOpenPicker();
        } else if (draft !== null && event.key === 'Enter') {
          // Enter takes what was typed; only an Enter on an unchanged field
          // goes on to the view (in quick add, it adds the task).
          event.preventDefault();
          event.stopPropagation();
          commit();
        } else if (draft !== null && event.key === 'Escape') {
          event.stopPropagation();
          setDraft(null);
        }
      }}
    />
  );
});
