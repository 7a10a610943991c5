import { useTranslation } from 'react-i18next';

import { useTaskStore } from '@/stores/task-store';

import type { SortMode } from '@/stores/task-store';

export interface SortBarProps {
  /** The show-completed switch appears only while a list is selected. */
  showSwitch: boolean;
  showCompleted: boolean;
  completedCount: number;
  onToggleCompleted: () => void;
}

/** The task order drop-down and the show-completed switch. */
export function SortBar({ showSwitch, showCompleted, completedCount, onToggleCompleted }: SortBarProps) {
  const { t } = useTranslation(['tasks', 'common']);
  const sortMode = useTaskStore((state) => state.sortMode);
  const setSortMode = useTaskStore((state) => state.setSortMode);

  return (
    // The bar keeps to one line. In a pane too narrow for all of it (the
    // smallest window with the detail panel open) the words before the
    // drop-down give way (they stay its name), rather than the switch moving to
    // a line of its own (see `.sort-bar` in the stylesheet).
    <div className="sort-bar flex flex-wrap items-center gap-x-2 gap-y-1 whitespace-nowrap border-b border-border px-6 py-2 text-small text-text-secondary">
      <span className="sort-bar-lead" aria-hidden="true">
        ☰
      </span>
      <label className="flex items-center gap-2">
        <span className="sort-bar-lead">{t('sortBy')}</span>
        <select
          aria-label={t('sortBy')}
          className="no-drag rounded bg-bg-primary px-1 py-0.5 text-small text-text-primary outline-none"
          value={sortMode}
          onChange={(event) => setSortMode(event.target.value as SortMode)}
        >
          <option value="custom">{t('sortOptions.custom')}</option>
          <option value="date">{t('sortOptions.date')}</option>
        </select>
      </label>
      {showSwitch && (
        <label className="no-drag ml-auto flex cursor-pointer items-center gap-2">
          <button
            type="button"
            role="switch"
            aria-checked={showCompleted}
            className={`relative h-5 w-9 shrink-0 rounded-full transition-colors ${showCompleted ? 'bg-accent' : 'bg-border'}`}
            onClick={onToggleCompleted}
          >
            <span
              className={`absolute top-0.5 h-4 w-4 rounded-full bg-white shadow transition-transform ${
                showCompleted ? 'translate-x-[18px]' : 'translate-x-0.5'
              } left-0`}
            />
          </button>
          {t('showCompleted', { count: completedCount })}
        </label>
      )}
    </div>
  );
}
