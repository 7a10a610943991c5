/** A list row's count: its open tasks, sub-tasks included (the filter counts leave sub-tasks out). */
export function openTaskCount(tasks: readonly { status?: string }[] | undefined): number {
  return (tasks ?? []).filter((task) => task.status !== 'completed').length;
}

export type ListRowLook = 'dropTarget' | 'selected' | 'dropCandidate' | 'plain';

export interface ListRowState {
  isSelected: boolean;
  isDraggingTask: boolean;
  isSourceList: boolean;
  /** The dragged task is over this row's task target. */
  isOver: boolean;
}

/** How a list row looks, first rule that applies. */
export function listRowLook({ isSelected, isDraggingTask, isSourceList, isOver }: ListRowState): ListRowLook {
  const takesTheTask = isDraggingTask && !isSourceList;
  if (takesTheTask && isOver) return 'dropTarget';
  if (isSelected) return 'selected';
  if (takesTheTask) return 'dropCandidate';
  return 'plain';
}
