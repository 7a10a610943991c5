import { useTranslation } from 'react-i18next';

import { TASK_FILTERS } from '@/stores/task-store';
import { useTaskStore } from '@/stores/task-store';

import type { TaskFilter } from '@/stores/task-store';

function FilterRow({ filter }: { filter: TaskFilter }) {
  const { t } = useTranslation(['sidebar', 'common']);
  const count = useTaskStore((state) => state.getFilterCount(filter));
  const isActive = useTaskStore((state) => state.activeFilter === filter && state.selectedListId === null);
  const setActiveFilter = useTaskStore((state) => state.setActiveFilter);

  return (
    <button
      type="button"
      aria-current={isActive ? 'true' : undefined}
      className={`no-drag mx-2 flex w-[calc(100%-16px)] items-center justify-between rounded-md px-3 py-1.5 text-left text-task-desc transition-colors ${
        isActive ? 'bg-hover text-accent' : 'text-text-primary hover:bg-hover'
      }`}
      onClick={() => setActiveFilter(filter)}
    >
      <span>{t(`common:filters.${filter}`)}</span>
      <span
        className={`min-w-[20px] shrink-0 rounded-full px-1.5 text-center text-small ${
          isActive ? 'bg-accent text-white' : 'bg-bg-secondary text-text-secondary'
        }`}
      >
        {count}
      </span>
    </button>
  );
}

/** The five date filters with their counts of open top-level tasks. */
export function FilterRows() {
  return (
    <nav className="flex flex-col gap-0.5 py-2">
      {TASK_FILTERS.map((filter) => (
        <FilterRow key={filter} filter={filter} />
      ))}
    </nav>
  );
}
