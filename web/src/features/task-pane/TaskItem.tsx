import { useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useTranslation } from 'react-i18next';

import { formatDueLabel, isOverdue } from './format-due-label';
import { useTaskStore } from '@/stores/task-store';

import type { DraggableAttributes, DraggableSyntheticListeners } from '@dnd-kit/core';
import type { CSSProperties } from 'react';
import type { Task } from '@/lib/google-tasks';

export interface TaskItemProps {
  task: Task;
  listId: string;
  onClick: () => void;
  showListName: boolean;
  sortable: boolean;
  depth?: 0 | 1;
  hasSubtasks?: boolean;
  isExpanded?: boolean;
  onToggleExpand?: () => void;
  /** Enter on the row: opens it as a click does, and may also move the focus to what it opened. */
  onOpen?: () => void;
}

interface DragHandle {
  attributes: DraggableAttributes;
  listeners: DraggableSyntheticListeners;
}

interface RowFrameProps extends TaskItemProps {
  setNodeRef?: (node: HTMLElement | null) => void;
  style?: CSSProperties;
  handle?: DragHandle;
  isDragging?: boolean;
}

function DueTag({ task }: { task: Task }) {
  const { t, i18n } = useTranslation(['tasks', 'common']);
  if (!task.due) return null;
  const tone = isOverdue(task) ? 'bg-danger/10 text-danger' : 'bg-accent/10 text-accent';
  return (
    <span className={`rounded px-1.5 text-tag ${tone}`} data-testid="due-tag">
      {formatDueLabel(task.due, t, i18n.language)}
    </span>
  );
}

function ListTag({ listId }: { listId: string }) {
  const title = useTaskStore((state) => state.taskLists.find((list) => list.id === listId)?.title);
  if (title === undefined) return null;
  // A tag keeps to one line: a list name longer than the row is cut off with an ellipsis.
  return <span className="min-w-0 max-w-full truncate rounded bg-bg-secondary px-1.5 text-tag text-text-secondary">{title}</span>;
}

function RowFrame(props: RowFrameProps) {
  const { task, listId, onClick, showListName, depth = 0, hasSubtasks = false, isExpanded = false, onToggleExpand } = props;
  const isSelected = useTaskStore((state) => state.selectedTaskId === task.id);
  const toggleTaskComplete = useTaskStore((state) => state.toggleTaskComplete);
  const isSubtask = depth === 1;
  const completed = task.status === 'completed';
  const titleTone = completed ? 'line-through text-text-secondary' : isSubtask ? 'text-text-secondary' : 'text-text-primary';
  const circleSize = isSubtask ? 'h-4 w-4' : 'h-5 w-5';

  return (
    <div
      ref={props.setNodeRef}
      style={props.style}
      data-task-id={task.id}
      data-selected={isSelected || undefined}
      // The row is reached with Tab and opened with Enter, like a click; the
      // circle, the handle and the expand button inside it keep their own keys.
      tabIndex={0}
      className={`group mb-1 flex cursor-pointer select-none items-start gap-2 rounded-lg p-3 ${
        isSelected ? 'bg-bg-secondary' : 'hover:bg-bg-secondary'
      } ${props.isDragging ? 'relative z-50 opacity-50 shadow-lg' : ''}`}
      onClick={onClick}
      onKeyDown={(event) => {
        if (event.key !== 'Enter' || event.target !== event.currentTarget) return;
        event.preventDefault();
        (props.onOpen ?? onClick)();
      }}
    >
      {props.handle && (
        // A press on the handle becomes a drag only after the pointer has moved,
        // so a plain click passes on to the row and selects the task; the drag
        // toolkit swallows the click that ends a real drag.
        <button
          type="button"
          className="no-drag w-5 shrink-0 cursor-grab select-none text-text-secondary"
          aria-label={`⋮⋮ ${task.title}`}
          {...props.handle.attributes}
          {...props.handle.listeners}
        >
          ⋮⋮
        </button>
      )}
      {isSubtask ? (
        <span className="w-[72px] shrink-0" />
      ) : (
        <span className="flex w-5 shrink-0 justify-center">
          {hasSubtasks && (
            <button
              type="button"
              aria-label="▶"
              aria-expanded={isExpanded}
              className={`text-small text-text-secondary transition-transform ${isExpanded ? 'rotate-90' : ''}`}
              onClick={(event) => {
                event.stopPropagation();
                onToggleExpand?.();
              }}
            >
              ▶
            </button>
          )}
        </span>
      )}
      <button
        type="button"
        role="checkbox"
        aria-checked={completed}
        aria-label={task.title}
        className={`mt-0.5 flex ${circleSize} shrink-0 items-center justify-center rounded-full border-2 text-[10px] ${
          completed ? 'border-accent bg-accent text-white' : 'border-border hover:border-accent'
        }`}
        onClick={(event) => {
          event.stopPropagation();
          // A completed row leaves the open rows and the next one slides up
          // under the pointer, so the second click of a double click would
          // complete a task the user never aimed at.
          if (event.detail > 1) return;
          void toggleTaskComplete(listId, task.id);
        }}
      >
        {completed && '✓'}
      </button>
      <div className="min-w-0 flex-1">
        {/* A title of one long word (a link, a path) breaks inside the row rather than running past it. */}
        <div className={`break-words ${isSubtask ? 'text-task-desc' : 'text-task-title'} ${titleTone}`}>{task.title}</div>
        {!isSubtask && task.notes && <div className="truncate text-task-desc text-text-secondary">{task.notes}</div>}
        {!isSubtask && (task.due || showListName) && (
          <div className="mt-1 flex flex-wrap gap-1.5">
            <DueTag task={task} />
            {showListName && <ListTag listId={listId} />}
          </div>
        )}
      </div>
    </div>
  );
}

function SortableRow(props: TaskItemProps) {
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: props.task.id });
  return (
    <RowFrame
      {...props}
      setNodeRef={setNodeRef}
      style={{ transform: CSS.Transform.toString(transform), transition }}
      handle={{ attributes, listeners }}
      isDragging={isDragging}
    />
  );
}

/** One task row; a sortable top-level row is dragged by its handle only. */
export function TaskItem(props: TaskItemProps) {
  const depth = props.depth ?? 0;
  return props.sortable && depth === 0 ? <SortableRow {...props} /> : <RowFrame {...props} />;
}
