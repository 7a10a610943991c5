import { useTranslation } from 'react-i18next';

import { useTaskStore } from '@/stores/task-store';

/** The search text of the store, typed here and cleared with "✕". */
export function SearchBox() {
  const { t } = useTranslation(['sidebar', 'common']);
  const searchQuery = useTaskStore((state) => state.searchQuery);
  const setSearchQuery = useTaskStore((state) => state.setSearchQuery);

  return (
    <div className="px-3 py-2">
      <div className="flex items-center gap-2 rounded-md bg-bg-secondary px-2 py-1.5 focus-within:ring-2 focus-within:ring-accent">
        <span aria-hidden="true">🔍</span>
        <input
          type="text"
          className="no-drag min-w-0 flex-1 bg-transparent text-task-desc text-text-primary outline-none placeholder:text-text-secondary"
          placeholder={t('search')}
          aria-label={t('search')}
          value={searchQuery}
          onChange={(event) => setSearchQuery(event.target.value)}
        />
        {searchQuery !== '' && (
          <button
            type="button"
            className="no-drag text-small text-text-secondary hover:text-text-primary"
            aria-label="✕"
            onClick={() => setSearchQuery('')}
          >
            ✕
          </button>
        )}
      </div>
    </div>
  );
}
