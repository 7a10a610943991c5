import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { DateRow } from './DateChips';
import { chipDueDate, fieldDueDate } from './quick-add-dates';
import { useSingleAdd } from './use-single-add';
import { useViewStart } from './use-view-start';
import { useFocusWhenShown, useWindowKeys } from './use-window-keys';

import { useApi } from '@/lib/bridge';
import { fitTo, TITLE_MAX_LENGTH } from '@/lib/text-limits';
import { useTaskStore } from '@/stores/task-store';

import type { DateChip, DateChoice } from './quick-add-dates';

/**
 * The quick-add window: a title, an optional due date and a list. The window is
 * only ever hidden, never closed, so whatever is typed here survives until an
 * add succeeds.
 */
export function QuickAddView() {
  const { t } = useTranslation(['tasks', 'common']);
  const api = useApi();
  const ready = useViewStart();
  const taskLists = useTaskStore((state) => state.taskLists);

  const [title, setTitle] = useState('');
  const [dueText, setDueText] = useState('');
  const [choice, setChoice] = useState<DateChoice>(null);
  const [chosenListId, setChosenListId] = useState<string | null>(null);
  const { adding, add: addOnce } = useSingleAdd();
  const titleField = useRef<HTMLInputElement>(null);

  // A chosen list that a sync has since removed counts as no choice, so the
  // drop-down and the add agree on the first list instead of a list that is gone.
  const targetListId = taskLists.find((list) => list.id === chosenListId)?.id ?? taskLists[0]?.id;

  const close = () => {
    api.closeQuickAdd().catch((failure: unknown) => console.error('Failed to close quick add:', failure));
  };

  const pickChip = (chip: DateChip) => {
    if (choice === chip) {
      setChoice(null);
      setDueText('');
    } else {
      setChoice(chip);
      setDueText(chipDueDate(chip));
    }
  };

  const pickField = (value: string) => {
    const due = fieldDueDate(value);
    setDueText(due);
    setChoice(due ? 'custom' : null);
  };

  const add = async (event: { preventDefault: () => void }) => {
    event.preventDefault();
    const trimmed = title.trim();
    if (!trimmed || adding || !ready) return;
    if (targetListId === undefined) return;
    if (await addOnce(targetListId, dueText ? { title: trimmed, due: dueText } : { title: trimmed })) {
      setTitle('');
      setDueText('');
      setChoice(null);
      close();
    }
  };

  useWindowKeys((event) => {
    if (event.key === 'Escape') {
      close();
    } else if (event.key === 'Enter' && !event.shiftKey && !event.isComposing) {
      // Enter while an input method composes only confirms the composition.
      void add(event);
    }
  });
  useFocusWhenShown(titleField);

  const canAdd = title.trim() !== '' && !adding;

  return (
    <div
      data-view="QuickAddView"
      data-ready={ready || undefined}
      className="window-edge flex h-screen w-full flex-col gap-3 bg-bg-primary p-4"
    >
      <input
        type="text"
        // The window is created on first use and only hidden afterwards, so this
        // focuses the title once, when the view first appears; every later show
        // gives it the focus again (useFocusWhenShown).
        autoFocus
        ref={titleField}
        aria-label={t('quickAdd.placeholder')}
        placeholder={t('quickAdd.placeholder')}
        className="w-full rounded-lg bg-bg-secondary px-4 py-2.5 text-task-title text-text-primary outline-none placeholder:text-text-secondary focus:ring-2 focus:ring-accent"
        maxLength={TITLE_MAX_LENGTH}
        value={title}
        onChange={(event) => setTitle(fitTo(event.target.value, TITLE_MAX_LENGTH))}
      />
      <DateRow choice={choice} dueText={dueText} onChip={pickChip} onField={pickField} />
      <label className="flex items-center gap-2">
        <span className="shrink-0 text-task-desc text-text-secondary">{t('quickAdd.list')}</span>
        <select
          className="min-w-0 flex-1 rounded-lg border border-border bg-bg-primary px-2 py-1 text-task-desc text-text-primary outline-none"
          value={targetListId ?? ''}
          onChange={(event) => setChosenListId(event.target.value || null)}
        >
          {taskLists.map((list) => (
            <option key={list.id} value={list.id}>
              {list.title}
            </option>
          ))}
        </select>
      </label>
      <div className="mt-auto flex items-center justify-between gap-2">
        <span className="text-small text-text-secondary">{t('quickAdd.hint')}</span>
        <div className="flex shrink-0 gap-2">
          <button type="button" className="rounded-lg px-4 py-1.5 text-task-desc text-text-secondary" onClick={close}>
            {t('common:buttons.cancel')}
          </button>
          <button
            type="button"
            disabled={!canAdd}
            className="rounded-lg bg-accent px-4 py-1.5 text-task-desc text-white disabled:opacity-50"
            onClick={(event) => void add(event)}
          >
            {adding ? t('quickAdd.adding') : t('quickAdd.addTask')}
          </button>
        </div>
      </div>
    </div>
  );
}
