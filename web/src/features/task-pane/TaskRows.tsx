import { SortableContext, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { useLayoutEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';

import { TaskItem } from './TaskItem';
import { focusDetailTitle } from '@/features/task-detail/focus-panel';
import { useTaskStore } from '@/stores/task-store';

import type { PaneRow } from './pane-rules';
import type { Task } from '@/lib/google-tasks';

export interface TaskRowsProps {
  rows: PaneRow<Task>[];
  completed: Task[];
  showCompleted: boolean;
  onTaskSelected: () => void;
}

function EmptyState({ hasList }: { hasList: boolean }) {
  const { t } = useTranslation(['tasks', 'common']);
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 text-text-secondary">
      <span className="text-[60px] opacity-50" aria-hidden="true">
        📋
      </span>
      <p className="text-list-title">{t('emptyState.title')}</p>
      <p className="text-task-desc">{hasList ? t('emptyState.addTask') : t('emptyState.noMatch')}</p>
    </div>
  );
}

/**
 * What the pane shows while a window that has nothing yet, neither from the
 * cache nor from a sync, waits for its first sync: its lists are on their way,
 * so "No tasks yet" would be untrue.
 */
function FirstSyncPending() {
  const { t } = useTranslation('common');
  return (
    <div role="status" className="flex h-full flex-col items-center justify-center gap-3 text-text-secondary">
      <span className="h-6 w-6 animate-spin rounded-full border-[3px] border-accent border-t-transparent" />
      <p className="text-small">{t('loading')}</p>
    </div>
  );
}

/** The rows of the pane, sortable in a list's custom order, then the completed section. */
export function TaskRows({ rows, completed, showCompleted, onTaskSelected }: TaskRowsProps) {
  const { t } = useTranslation(['tasks', 'common']);
  const selectedListId = useTaskStore((state) => state.selectedListId);
  const sortMode = useTaskStore((state) => state.sortMode);
  const selectTask = useTaskStore((state) => state.selectTask);
  const selectList = useTaskStore((state) => state.selectList);
  const toggleTaskExpanded = useTaskStore((state) => state.toggleTaskExpanded);
  const firstSyncPending = useTaskStore((state) => state.lastSyncTime === null && !state.syncAnswered);
  const activeFilter = useTaskStore((state) => state.activeFilter);
  const searchQuery = useTaskStore((state) => state.searchQuery);
  const scroller = useRef<HTMLDivElement>(null);

  // The rows of another list, filter or search are another page: they start
  // at their top, not where the previous rows had been scrolled to.
  useLayoutEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 0;
  }, [selectedListId, activeFilter, searchQuery]);

  if (rows.length === 0 && completed.length === 0) {
    return firstSyncPending ? <FirstSyncPending /> : <EmptyState hasList={selectedListId !== null} />;
  }

  const open = (taskId: string) => {
    selectTask(taskId);
    onTaskSelected();
  };
  const openWithKeys = (click: () => void) => () => {
    click();
    focusDetailTitle();
  };

  let body;
  if (selectedListId === null) {
    body = rows.map((row) => (
      <TaskItem
        key={`${row.listId}/${row.task.id}`}
        task={row.task}
        listId={row.listId}
        showListName
        sortable={false}
        onClick={() => {
          if (row.listId) selectList(row.listId);
          open(row.task.id);
        }}
        onOpen={openWithKeys(() => {
          if (row.listId) selectList(row.listId);
          open(row.task.id);
        })}
      />
    ));
  } else {
    const sortable = sortMode === 'custom';
    const items = rows.map((row) => (
      <TaskItem
        key={`${row.listId}/${row.task.id}`}
        task={row.task}
        listId={row.listId}
        showListName={false}
        sortable={sortable && row.depth === 0}
        depth={row.depth}
        hasSubtasks={row.hasSubtasks}
        isExpanded={row.isExpanded}
        onToggleExpand={() => toggleTaskExpanded(row.task.id)}
        onClick={() => open(row.task.id)}
        onOpen={openWithKeys(() => open(row.task.id))}
      />
    ));
    const ids = rows.filter((row) => row.depth === 0).map((row) => row.task.id);
    body = sortable ? (
      <SortableContext items={ids} strategy={verticalListSortingStrategy}>
        {items}
      </SortableContext>
    ) : (
      items
    );
  }

  return (
    <div ref={scroller} className="min-h-0 flex-1 overflow-y-auto px-4 py-2">
      {body}
      {showCompleted && completed.length > 0 && (
        <section className="mt-4">
          <h2 className="mb-1 px-3 text-small text-text-secondary">{t('completed')}</h2>
          {completed.map((task) => (
            <TaskItem
              key={`${selectedListId}/${task.id}`}
              task={task}
              listId={selectedListId ?? ''}
              showListName={false}
              sortable={false}
              onClick={() => open(task.id)}
              onOpen={openWithKeys(() => open(task.id))}
            />
          ))}
        </section>
      )}
    </div>
  );
}
