interface WithId {
  id: string;
}

/**
 * The task the detail panel shows: looked up first in the selected list's
 * entry, then in every entry in the map's order. The entry in which it is
 * found is the list that every operation of the panel addresses.
 */
export function findPanelTask<T extends WithId>(
  tasks: Readonly<Record<string, readonly T[]>>,
  selectedListId: string | null,
  selectedTaskId: string | null,
): { task: T; listId: string } | null {
  if (selectedTaskId === null) return null;
  const inSelected = selectedListId === null ? undefined : tasks[selectedListId]?.find((t) => t.id === selectedTaskId);
  if (inSelected && selectedListId !== null) return { task: inSelected, listId: selectedListId };
  for (const [listId, entry] of Object.entries(tasks)) {
    const task = entry.find((t) => t.id === selectedTaskId);
    if (task) return { task, listId };
  }
  return null;
}

/** The date field's text for a due text: the part before "T", or empty. */
export const dueFieldValue = (due: string | null | undefined): string => (due ? due.split('T')[0] : '');

/** The due text written for a picked date: that date at midnight UTC. */
export const dueFromField = (date: string): string => `${date}T00:00:00.000Z`;
