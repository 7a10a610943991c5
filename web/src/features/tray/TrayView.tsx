import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { TrayAddForm } from './TrayAddForm';
import { traySections } from './tray-sections';
import { TrayTaskItem } from './TrayTaskItem';

import { useSingleAdd } from '@/features/quick-add/use-single-add';
import { useViewStart } from '@/features/quick-add/use-view-start';
import { useApi } from '@/lib/bridge';
import { formatDueDate } from '@/lib/dates';
import { useAuthStore } from '@/stores/auth-store';
import { useTaskStore } from '@/stores/task-store';

import type { FormEvent, KeyboardEvent, ReactNode } from 'react';
import type { TrayTask } from './tray-sections';

function IconButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      className="flex h-7 w-7 items-center justify-center rounded-lg hover:bg-hover"
      onClick={onClick}
    >
      {children}
    </button>
  );
}

function OpenIcon() {
  return (
    <svg viewBox="0 0 16 16" className="h-4 w-4 text-text-secondary" fill="none" stroke="currentColor" strokeWidth="1.5">
      <path d="M9 2h5v5M14 2 7.5 8.5M12 9.5V13a1 1 0 0 1-1 1H3a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1h3.5" />
    </svg>
  );
}

/**
 * The menu-bar window: today's and overdue open tasks across every list, a
 * one-click completion, a quick add for today and the way to the main window.
 */
export function TrayView() {
  const { t } = useTranslation(['tasks', 'common']);
  const api = useApi();
  const ready = useViewStart();
  const isAuthenticated = useAuthStore((state) => state.isAuthenticated);
  const tasks = useTaskStore((state) => state.tasks);
  const updateTask = useTaskStore((state) => state.updateTask);

  const [newTitle, setNewTitle] = useState('');
  const [formShown, setFormShown] = useState(false);
  const { adding, add } = useSingleAdd();
  const outerRef = useRef<HTMLDivElement>(null);
  const showsTasks = ready && isAuthenticated;

  // Escape is handled by the outer area in every state of the view, so it
  // holds the focus whenever no field does: from the start, after the
  // start-up or a change of sign-in has swapped what it shows (which may drop
  // a focused button), and again once the form has gone.
  useEffect(() => {
    outerRef.current?.focus();
  }, [ready, isAuthenticated]);

  const closeWindow = () => {
    api.closeTrayWindow().catch((failure: unknown) => console.error('Failed to close tray window:', failure));
  };
  // The main window is asked to show itself and this one to hide at once:
  // waiting for the first answer would leave this window over the main one.
  const openMain = () => {
    api.openMainWindow().catch((failure: unknown) => console.error('Failed to open main window:', failure));
    closeWindow();
  };

  const closeForm = () => {
    setFormShown(false);
    setNewTitle('');
    outerRef.current?.focus();
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const title = newTitle.trim();
    if (!title || adding || !ready) return;
    const listId = useTaskStore.getState().taskLists[0]?.id;
    if (listId === undefined) return;
    if (await add(listId, { title, due: formatDueDate(new Date()) })) closeForm();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    // The form counts only while it is on screen: after a sign-out it is gone
    // with the task layout, and Escape then hides the window.
    if (showsTasks && formShown) closeForm();
    else closeWindow();
  };

  const { overdue, today } = traySections(tasks);
  // The clicked row leaves the section, and the keyboard focus would leave with
  // it for the page itself, where Escape no longer reaches the view.
  const complete = ({ task, listId }: TrayTask) => {
    outerRef.current?.focus();
    void updateTask(listId, task.id, { status: 'completed' });
  };
  const rows = (entries: TrayTask[], isOverdue: boolean) => (
    <div className="flex flex-col gap-1">
      {entries.map((entry) => (
        <TrayTaskItem
          key={`${entry.listId}/${entry.task.id}`}
          task={entry.task}
          overdue={isOverdue}
          onComplete={() => complete(entry)}
        />
      ))}
    </div>
  );

  const taskLayout = () => (
    <>
      <header className="flex items-center justify-between border-b border-border px-4 py-3">
        <h1 className="text-list-title text-text-primary">{t('tray.today')}</h1>
        <div className="flex gap-1">
          <IconButton label={t('tray.addTask')} onClick={() => (formShown ? closeForm() : setFormShown(true))}>
            <span className="text-list-title text-accent">+</span>
          </IconButton>
          <IconButton label={t('tray.viewAllTasks')} onClick={openMain}>
            <OpenIcon />
          </IconButton>
        </div>
      </header>
      {formShown && <TrayAddForm title={newTitle} adding={adding} onTitle={setNewTitle} onSubmit={(e) => void submit(e)} />}
      <div className="min-h-0 flex-1 overflow-y-auto px-2 py-3">
        {overdue.length > 0 && (
          <section className="mb-3">
            <h2 className="px-3 pb-1 text-tag text-danger">{t('tray.overdue')}</h2>
            {rows(overdue, true)}
          </section>
        )}
        <section>
          {overdue.length > 0 && <h2 className="px-3 pb-1 text-tag text-text-secondary">{t('tray.today')}</h2>}
          {today.length > 0 ? (
            rows(today, false)
          ) : (
            <div className="flex flex-col items-center gap-2 py-8 text-center">
              <p className="text-task-desc text-text-secondary">{t('tray.noTasksForToday')}</p>
              <button type="button" className="text-task-desc text-accent hover:underline" onClick={() => setFormShown(true)}>
                {t('tray.addTask')}
              </button>
            </div>
          )}
        </section>
      </div>
      <footer className="border-t border-border px-4 py-2">
        <button type="button" className="w-full text-center text-task-desc text-accent hover:underline" onClick={openMain}>
          {t('tray.viewAllTasks')}
        </button>
      </footer>
    </>
  );

  return (
    <div
      data-view="TrayView"
      data-ready={ready || undefined}
      ref={outerRef}
      tabIndex={0}
      className="window-edge flex h-screen w-full flex-col bg-bg-primary outline-none"
      onKeyDown={onKeyDown}
    >
      {!ready ? (
        <div className="flex flex-1 items-center justify-center">
          <div role="status" className="h-6 w-6 animate-spin rounded-full border-2 border-accent border-t-transparent" />
        </div>
      ) : !isAuthenticated ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-3">
          <p className="text-task-desc text-text-secondary">{t('tray.notSignedIn')}</p>
          <button type="button" className="rounded-lg bg-accent px-4 py-1.5 text-task-desc text-white" onClick={openMain}>
            {t('tray.signIn')}
          </button>
        </div>
      ) : (
        taskLayout()
      )}
    </div>
  );
}
