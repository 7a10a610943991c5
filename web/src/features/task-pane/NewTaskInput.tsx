import { useState } from 'react';
import { useTranslation } from 'react-i18next';

import { SendingMark } from './SendingMark';
import { fitTo, TITLE_MAX_LENGTH } from '@/lib/text-limits';
import { useSingleFlight } from '@/lib/use-single-flight';
import { useTaskStore } from '@/stores/task-store';

/**
 * Adds a task to the top of the selected list; a failed add keeps the typed
 * title. While an add is on its way the field is read-only and shows that it
 * is sending, so Enter pressed again adds nothing.
 */
export function NewTaskInput({ listId }: { listId: string }) {
  const { t } = useTranslation(['tasks', 'common']);
  const addTask = useTaskStore((state) => state.addTask);
  const [text, setText] = useState('');
  const { busy: sending, run } = useSingleFlight();

  const add = async () => {
    const title = text.trim();
    if (!title) return;
    await run(async () => {
      try {
        await addTask(listId, { title });
        setText('');
      } catch {
        // The store has recorded the failure; the title stays for another try.
      }
    });
  };

  return (
    <div className="relative mx-6 mt-4">
      <input
        type="text"
        className={`no-drag w-full rounded-lg bg-bg-secondary px-4 py-2.5 text-task-title outline-none placeholder:text-text-secondary focus:ring-2 focus:ring-accent ${
          sending ? 'pr-9 text-text-secondary' : 'text-text-primary'
        }`}
        placeholder={t('newTask')}
        aria-label={t('newTask')}
        maxLength={TITLE_MAX_LENGTH}
        readOnly={sending}
        aria-busy={sending || undefined}
        value={text}
        onChange={(event) => setText(fitTo(event.target.value, TITLE_MAX_LENGTH))}
        onKeyDown={(event) => {
          if (event.key === 'Enter' && !event.nativeEvent.isComposing) void add();
        }}
      />
      {sending && <SendingMark />}
    </div>
  );
}
