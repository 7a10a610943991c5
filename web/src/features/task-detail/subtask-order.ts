export interface SubtaskReorder<T extends { id: string }> {
  order: T[];
  /** The sub-task now just before the moved one, or null when it stands first. */
  previousId: string | null;
}

/**
 * Moves the dragged sub-task to the target's place in the panel's copy.
 * Null when there is nothing to do: no target, the sub-task dropped on itself,
 * or either of them no longer in the copy.
 */
export function reorderSubtasks<T extends { id: string }>(
  subtasks: readonly T[],
  activeId: string,
  overId: string | null,
): SubtaskReorder<T> | null {
  if (overId === null || overId === activeId) return null;
  const from = subtasks.findIndex((subtask) => subtask.id === activeId);
  const to = subtasks.findIndex((subtask) => subtask.id === overId);
  if (from < 0 || to < 0) return null;
  const order = [...subtasks];
  const [moved] = order.splice(from, 1);
  order.splice(to, 0, moved);
  return { order, previousId: to === 0 ? null : order[to - 1].id };
}
