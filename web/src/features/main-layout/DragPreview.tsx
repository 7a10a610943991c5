import type { Task } from '@/lib/google-tasks';

export interface DragPreviewProps {
  draggedTask: Task | null;
  draggedListTitle: string | null | undefined;
  isDraggingList: boolean;
}

/** The card that follows the pointer while a task or a list is dragged. */
export function DragPreview({ draggedTask, draggedListTitle, isDraggingList }: DragPreviewProps) {
  if (draggedTask) {
    return (
      <div className="flex max-w-md items-start gap-2 rounded-lg border border-border bg-bg-secondary p-3 shadow-2xl">
        <span className="mt-0.5 h-5 w-5 shrink-0 rounded-full border-2 border-border" />
        <div className="min-w-0 flex-1">
          <div className="break-words text-task-title text-text-primary">{draggedTask.title}</div>
          {draggedTask.notes && <div className="truncate text-task-desc text-text-secondary">{draggedTask.notes}</div>}
        </div>
      </div>
    );
  }
  if (isDraggingList) {
    return (
      <div className="min-w-[180px] max-w-md break-words rounded-lg border border-border bg-bg-secondary p-3 text-task-desc text-text-primary shadow-2xl">
        {draggedListTitle ?? 'List'}
      </div>
    );
  }
  return null;
}
