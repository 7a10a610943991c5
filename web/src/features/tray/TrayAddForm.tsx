import { useTranslation } from 'react-i18next';

import { fitTo, TITLE_MAX_LENGTH } from '@/lib/text-limits';
import { SendingMark } from '@/features/task-pane/SendingMark';

import type { FormEvent } from 'react';

export interface TrayAddFormProps {
  title: string;
  adding: boolean;
  onTitle: (title: string) => void;
  onSubmit: (event: FormEvent) => void;
}

/**
 * The add-for-today form below the header; its field takes the focus each time
 * it opens, and is read-only with a sending mark while its add is on its way.
 */
export function TrayAddForm({ title, adding, onTitle, onSubmit }: TrayAddFormProps) {
  const { t } = useTranslation(['tasks', 'common']);
  return (
    <form className="flex gap-2 border-b border-border px-4 py-3" onSubmit={onSubmit}>
      <div className="relative min-w-0 flex-1">
        <input
          type="text"
          autoFocus
          aria-label={t('tray.addTaskForToday')}
          placeholder={t('tray.addTaskForToday')}
          className={`w-full rounded-lg bg-bg-secondary px-3 py-1.5 text-task-desc outline-none placeholder:text-text-secondary focus:ring-2 focus:ring-accent ${
            adding ? 'pr-8 text-text-secondary' : 'text-text-primary'
          }`}
          readOnly={adding}
          aria-busy={adding || undefined}
          maxLength={TITLE_MAX_LENGTH}
          value={title}
          onChange={(event) => onTitle(fitTo(event.target.value, TITLE_MAX_LENGTH))}
        />
        {adding && <SendingMark />}
      </div>
      <button
        type="submit"
        disabled={title.trim() === '' || adding}
        className="shrink-0 rounded-lg bg-accent px-3 py-1.5 text-task-desc text-white disabled:opacity-50"
      >
        {t('common:buttons.add')}
      </button>
    </form>
  );
}
