import type { Task } from '@/lib/google-tasks';

export interface TrayTaskItemProps {
  task: Task;
  overdue: boolean;
  onComplete: () => void;
}

/** One task of the menu-bar window; a click anywhere on the row completes it. */
export function TrayTaskItem({ task, overdue, onComplete }: TrayTaskItemProps) {
  return (
    <button
      type="button"
      data-task-id={task.id}
      className="group flex w-full cursor-pointer items-center gap-3 rounded-lg px-3 py-2 text-left hover:bg-hover"
      onClick={(event) => {
        // The completed row leaves and the next one slides up under the
        // pointer; the second click of a double click is not meant for it.
        if (event.detail <= 1) onComplete();
      }}
    >
      <span
        className={`h-4 w-4 shrink-0 rounded-full border-2 ${
          overdue ? 'border-danger' : 'border-text-secondary group-hover:border-accent'
        }`}
      />
      <span className={`min-w-0 flex-1 truncate text-task-desc ${overdue ? 'text-danger' : 'text-text-primary'}`}>
        {task.title}
      </span>
    </button>
  );
}
