import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { fitTo, TITLE_MAX_LENGTH } from '@/lib/text-limits';
import { useTaskStore } from '@/stores/task-store';

/** The "+" row that turns into the input creating a list. */
export function NewListInput() {
  const { t } = useTranslation(['sidebar', 'common']);
  const addTaskList = useTaskStore((state) => state.addTaskList);
  const [isCreatingList, setIsCreatingList] = useState(false);
  const [newListName, setNewListName] = useState('');
  const [createdId, setCreatedId] = useState<string | null>(null);

  // A new list may land below the rows in view (last in custom order, anywhere
  // alphabetically); it is brought into view once the sidebar shows it.
  useEffect(() => {
    if (createdId === null) return;
    const rows = Array.from(document.querySelectorAll<HTMLElement>('[data-list-id]'));
    rows.find((row) => row.dataset.listId === createdId)?.scrollIntoView({ block: 'nearest' });
    setCreatedId(null);
  }, [createdId]);

  const create = async () => {
    const name = newListName.trim();
    if (!name) return;
    const before = new Set(useTaskStore.getState().taskLists.map((list) => list.id));
    try {
      await addTaskList(name);
      const created = useTaskStore.getState().taskLists.find((list) => !before.has(list.id) && list.title === name);
      if (created) setCreatedId(created.id);
    } finally {
      // The input closes after every attempt; a failure is kept by the store.
      setNewListName('');
      setIsCreatingList(false);
    }
  };

  if (!isCreatingList) {
    return (
      <div className="border-t border-border p-2">
        <button
          type="button"
          className="no-drag flex w-full items-center gap-2 rounded-md px-3 py-2 text-task-desc text-text-secondary hover:text-accent"
          onClick={() => setIsCreatingList(true)}
        >
          <span aria-hidden="true">+</span>
          {t('createNewList')}
        </button>
      </div>
    );
  }
  return (
    <div className="flex gap-2 border-t border-border p-2">
      <input
        autoFocus
        type="text"
        className="no-drag min-w-0 flex-1 rounded-md border border-border bg-bg-primary px-2 py-1 text-task-desc text-text-primary outline-none focus:ring-2 focus:ring-accent"
        placeholder={t('listName')}
        aria-label={t('listName')}
        maxLength={TITLE_MAX_LENGTH}
        value={newListName}
        onChange={(event) => setNewListName(fitTo(event.target.value, TITLE_MAX_LENGTH))}
        onKeyDown={(event) => {
          if (event.key === 'Enter') void create();
        }}
      />
      <button
        type="button"
        className="no-drag rounded-md bg-accent px-3 py-1 text-task-desc text-white"
        onClick={() => void create()}
      >
        {t('common:buttons.add')}
      </button>
    </div>
  );
}
