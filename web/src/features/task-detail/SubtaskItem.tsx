import { useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useEffect, useRef } from 'react';

import { fitTo, TITLE_MAX_LENGTH } from '@/lib/text-limits';

import type { Task } from '@/lib/google-tasks';

export interface SubtaskItemProps {
  subtask: Task;
  isEditing: boolean;
  editValue: string;
  onToggleComplete: () => void;
  onDelete: () => void;
  onStartEdit: () => void;
  onEditChange: (text: string) => void;
  onEditSave: () => void;
  onEditCancel: () => void;
}

/** One sub-task in the detail panel: sortable, completable, editable in place. */
export function SubtaskItem(props: SubtaskItemProps) {
  const { subtask, isEditing } = props;
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: subtask.id });
  const inputRef = useRef<HTMLInputElement>(null);
  const completed = subtask.status === 'completed';

  useEffect(() => {
    if (isEditing) inputRef.current?.select();
  }, [isEditing]);

  return (
    <div
      ref={setNodeRef}
      data-subtask-id={subtask.id}
      style={{ transform: CSS.Transform.toString(transform), transition, opacity: isDragging ? 0.5 : undefined }}
      className="group flex items-center gap-2 rounded-md bg-bg-primary px-3 py-2"
    >
      <button
        type="button"
        // The box is as wide as its two marks, so on hover they stand beside the circle, not over it.
        className="flex w-7 shrink-0 cursor-grab select-none justify-center text-task-desc text-text-secondary opacity-0 focus:opacity-100 group-hover:opacity-100"
        aria-label={`⋮⋮ ${subtask.title}`}
        {...attributes}
        {...listeners}
      >
        ⋮⋮
      </button>
      <button
        type="button"
        role="checkbox"
        aria-checked={completed}
        aria-label={subtask.title}
        className={`flex h-5 w-5 shrink-0 items-center justify-center rounded-full border-2 text-[10px] ${
          completed ? 'border-accent bg-accent text-white' : 'border-border hover:border-accent'
        }`}
        onClick={props.onToggleComplete}
      >
        {completed && '✓'}
      </button>
      {isEditing ? (
        <input
          ref={inputRef}
          autoFocus
          type="text"
          aria-label={subtask.title}
          className="min-w-0 flex-1 border-b border-accent bg-transparent text-task-desc text-text-primary outline-none"
          maxLength={TITLE_MAX_LENGTH}
          value={props.editValue}
          onChange={(event) => props.onEditChange(fitTo(event.target.value, TITLE_MAX_LENGTH))}
          onBlur={props.onEditSave}
          onKeyDown={(event) => {
            if (event.key === 'Enter') props.onEditSave();
            if (event.key === 'Escape') props.onEditCancel();
          }}
        />
      ) : (
        <span
          className={`min-w-0 flex-1 cursor-text truncate text-task-desc ${
            completed ? 'text-text-secondary line-through' : 'text-text-primary'
          }`}
          onClick={props.onStartEdit}
        >
          {subtask.title}
        </span>
      )}
      <button
        type="button"
        aria-label={`✕ ${subtask.title}`}
        className="shrink-0 text-small text-text-secondary opacity-0 hover:text-danger focus:opacity-100 group-hover:opacity-100"
        onClick={props.onDelete}
      >
        ✕
      </button>
    </div>
  );
}
