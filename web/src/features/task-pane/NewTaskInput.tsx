import { useState } from 'react';
import { useTranslation } from 'react-i18next';

import { fitTo, TITLE_MAX_LENGTH } from '@/lib/text-limits';
import { useTaskStore } from '@/stores/task-store';

/** Adds a task to the top of the selected list; a failed add keeps the typed title. */
export function NewTaskInput({ listId }: { listId: string }) {
  const { t } = useTranslation(['tasks', 'common']);
  const addTask = useTaskStore((state) => state.addTask);
  const [text, setText] = useState('');

  const add = async () => {
    const title = text.trim();
    if (!title) return;
    try {
      await addTask(listId, { title });
      setText('');
    } catch {
      // The store has recorded the failure; the title stays for another try.
    }
  };

  return (
    <div className="px-6 pt-4">
      <input
        type="text"
        className="no-drag w-full rounded-lg bg-bg-secondary px-4 py-2.5 text-task-title text-text-primary outline-none placeholder:text-text-secondary focus:ring-2 focus:ring-accent"
        placeholder={t('newTask')}
        aria-label={t('newTask')}
        maxLength={TITLE_MAX_LENGTH}
        value={text}
        onChange={(event) => setText(fitTo(event.target.value, TITLE_MAX_LENGTH))}
        onKeyDown={(event) => {
          if (event.key === 'Enter' && !event.nativeEvent.isComposing) void add();
        }}
      />
    </div>
  );
}
