import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';

import { DueDateRow } from './DueDateRow';
import { dueFieldValue, dueFromField, findPanelTask } from './panel-task';
import { SubtaskList } from './SubtaskList';
import { noteSaveAnswer, unsavedText } from './unsaved-texts';
import { useDebouncedCallback } from './use-debounced-callback';
import { fitTo, NOTES_MAX_LENGTH, TITLE_MAX_LENGTH } from '@/lib/text-limits';
import { useTaskStore } from '@/stores/task-store';

import type { ReactNode } from 'react';
import type { SavedField } from './unsaved-texts';

const SAVE_DELAY_MS = 500;

const ALL_SAVED: Record<SavedField, boolean> = { title: false, notes: false };

export interface TaskDetailPanelProps {
  onClose: () => void;
}

/** Said under a field whose last save Google did not take; the field keeps the text. */
function NotSavedNote({ id, shown }: { id: string; shown: boolean }) {
  const { t } = useTranslation(['tasks', 'common']);
  if (!shown) return null;
  return (
    <p id={id} role="status" className="-mt-3 text-small text-danger">
      {t('detail.notSaved')}
    </p>
  );
}

function PanelFrame({ children }: { children: ReactNode }) {
  return (
    <aside className="flex h-full w-detail-panel shrink-0 flex-col border-l border-border bg-bg-secondary">{children}</aside>
  );
}

/** The right column: the selected task's fields, its sub-tasks and its delete button. */
export function TaskDetailPanel({ onClose }: TaskDetailPanelProps) {
  const { t } = useTranslation(['tasks', 'common']);
  const { tasks, taskLists, selectedListId, selectedTaskId } = useTaskStore(
    useShallow((s) => ({
      tasks: s.tasks,
      taskLists: s.taskLists,
      selectedListId: s.selectedListId,
      selectedTaskId: s.selectedTaskId,
    })),
  );
  const found = findPanelTask(tasks, selectedListId, selectedTaskId);
  const [title, setTitle] = useState('');
  const [notes, setNotes] = useState('');
  const [due, setDue] = useState('');
  const [listChoice, setListChoice] = useState('');
  // Which fields hold a text that Google did not take. The field keeps it
  // (also across another task's being shown), says so, and sends it again
  // with its next change or when it is left.
  const [unsaved, setUnsaved] = useState(ALL_SAVED);
  const shownTaskId = useRef(selectedTaskId);

  // Each save carries the list and task it was typed for, so it reaches that
  // task even when another one is shown by the time it runs. The store sends
  // the saves of one task in order, so the last answer is the last save's.
  const save = async (field: SavedField, listId: string, taskId: string, value: string) => {
    const saved = await useTaskStore.getState().updateTask(listId, taskId, { [field]: value });
    noteSaveAnswer(taskId, field, saved, value);
    if (shownTaskId.current === taskId) setUnsaved((marks) => ({ ...marks, [field]: !saved }));
  };
  const saveTitle = useDebouncedCallback((listId: string, taskId: string, value: string) => {
    void save('title', listId, taskId, value);
  }, SAVE_DELAY_MS);
  const saveNotes = useDebouncedCallback((listId: string, taskId: string, value: string) => {
    void save('notes', listId, taskId, value);
  }, SAVE_DELAY_MS);

  useEffect(() => {
    // A save still waiting for the previous task is sent now rather than
    // cancelled by edits of the next one.
    saveTitle.flush();
    saveNotes.flush();
    shownTaskId.current = selectedTaskId;
    const current = findPanelTask(useTaskStore.getState().tasks, selectedListId, selectedTaskId);
    if (!current) return;
    const [unsavedTitle, unsavedNotes] = [unsavedText(current.task.id, 'title'), unsavedText(current.task.id, 'notes')];
    setUnsaved({ title: unsavedTitle !== undefined, notes: unsavedNotes !== undefined });
    setTitle(unsavedTitle ?? current.task.title ?? '');
    setNotes(unsavedNotes ?? current.task.notes ?? '');
    setDue(dueFieldValue(current.task.due));
    setListChoice(current.listId);
  }, [selectedTaskId, selectedListId, saveTitle, saveNotes]);

  if (!found) {
    return (
      <PanelFrame>
        <div className="flex flex-1 items-center justify-center p-4 text-center text-task-desc text-text-secondary">
          {t('detail.selectTask')}
        </div>
      </PanelFrame>
    );
  }
  const { task, listId } = found;
  const store = useTaskStore.getState;

  const changeDue = (date: string) => {
    setDue(date);
    void store().updateTask(listId, task.id, { due: date ? dueFromField(date) : null });
  };
  const changeList = (targetListId: string) => {
    setListChoice(targetListId);
    if (targetListId !== listId) void store().moveTaskToList(listId, task.id, targetListId);
  };
  // Leaving a field whose text Google did not take sends that text again at once.
  const saveAgainOnLeave = (field: SavedField, value: string) => {
    if (!unsaved[field]) return;
    const pending = field === 'title' ? saveTitle : saveNotes;
    pending.cancel();
    void save(field, listId, task.id, value);
  };
  const remove = async () => {
    saveTitle.cancel();
    saveNotes.cancel();
    await store().deleteTask(listId, task.id);
    onClose();
  };

  return (
    <PanelFrame>
      <header className="no-drag relative z-40 flex justify-end border-b border-border p-4">
        <button
          type="button"
          aria-label="›"
          className="no-drag flex h-8 w-8 items-center justify-center rounded-md text-list-title text-text-secondary hover:bg-hover"
          onClick={onClose}
        >
          ›
        </button>
      </header>
      <div className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto p-4">
        <input
          type="text"
          name="title"
          className="w-full rounded-md bg-bg-primary px-3 py-2 text-list-title text-text-primary outline-none focus:ring-2 focus:ring-accent"
          maxLength={TITLE_MAX_LENGTH}
          value={title}
          aria-invalid={unsaved.title || undefined}
          aria-describedby={unsaved.title ? 'title-not-saved' : undefined}
          onChange={(event) => {
            const value = fitTo(event.target.value, TITLE_MAX_LENGTH);
            setTitle(value);
            saveTitle(listId, task.id, value);
          }}
          onBlur={() => saveAgainOnLeave('title', title)}
        />
        <NotSavedNote id="title-not-saved" shown={unsaved.title} />
        <textarea
          className="min-h-[80px] w-full resize-y rounded-md bg-bg-primary px-3 py-2 text-task-desc text-text-primary outline-none placeholder:text-text-secondary focus:ring-2 focus:ring-accent"
          placeholder={t('detail.addDescription')}
          aria-label={t('detail.addDescription')}
          maxLength={NOTES_MAX_LENGTH}
          value={notes}
          aria-invalid={unsaved.notes || undefined}
          aria-describedby={unsaved.notes ? 'notes-not-saved' : undefined}
          onChange={(event) => {
            const value = fitTo(event.target.value, NOTES_MAX_LENGTH);
            setNotes(value);
            saveNotes(listId, task.id, value);
          }}
          onBlur={() => saveAgainOnLeave('notes', notes)}
        />
        <NotSavedNote id="notes-not-saved" shown={unsaved.notes} />
        <label className="flex items-center gap-2 text-task-desc text-text-primary">
          <span aria-hidden="true">☰</span>
          <select
            className="min-w-0 flex-1 rounded-md bg-bg-primary px-2 py-1 outline-none"
            value={listChoice}
            onChange={(event) => changeList(event.target.value)}
          >
            {taskLists.map((list) => (
              <option key={list.id} value={list.id}>
                {list.title}
              </option>
            ))}
          </select>
        </label>
        <DueDateRow value={due} onChange={changeDue} />
        <SubtaskList listId={listId} parentId={task.id} />
        <button
          type="button"
          className="mt-6 w-full rounded-md py-2 text-task-desc text-text-secondary hover:text-danger"
          onClick={() => void remove()}
        >
          {t('common:buttons.delete')}
        </button>
      </div>
    </PanelFrame>
  );
}
