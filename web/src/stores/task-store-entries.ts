// Pure helpers over lists of objects with an id: the entries of `tasks` and
// `taskLists`. The store never changes a list in place; each helper answers
// a new list.

interface WithId {
  id: string;
}

export function withoutId<T extends WithId>(items: readonly T[], id: string): T[] {
  return items.filter((item) => item.id !== id);
}

export function findById<T extends WithId>(items: readonly T[], id: string): T | undefined {
  return items.find((item) => item.id === id);
}

/** Replaces the item with the given id by what `change` makes of it; other items stay. */
export function updateById<T extends WithId>(items: readonly T[], id: string, change: (item: T) => T): T[] {
  return items.map((item) => (item.id === id ? change(item) : item));
}

/**
 * Puts items first (or last), in the given order. Older copies with the same
 * ids, which a list load running beside the action may already have brought
 * in, are dropped so that no item ever shows twice.
 */
export function placeItems<T extends WithId>(items: readonly T[], placed: readonly T[], where: 'first' | 'last'): T[] {
  const placedIds = new Set(placed.map((item) => item.id));
  const rest = items.filter((item) => !placedIds.has(item.id));
  return where === 'first' ? [...placed, ...rest] : [...rest, ...placed];
}

export function placeItem<T extends WithId>(items: readonly T[], item: T, where: 'first' | 'last'): T[] {
  return placeItems(items, [item], where);
}

/**
 * Moves a sub-task within an entry: right after `previousId`, or, without one,
 * right before the first of its siblings under `parentId`. Only the order of
 * siblings matters to the views; the sub-task keeps its fields.
 */
export function placeSubtask<T extends WithId & { parent?: string }>(
  items: readonly T[],
  id: string,
  parentId: string,
  previousId: string | null,
): T[] {
  const moved = findById(items, id);
  if (!moved) return [...items];
  const rest = withoutId(items, id);
  const after = previousId === null ? -1 : rest.findIndex((item) => item.id === previousId);
  const firstSibling = rest.findIndex((item) => item.parent === parentId);
  const at = after >= 0 ? after + 1 : firstSibling >= 0 ? firstSibling : rest.length;
  rest.splice(at, 0, moved);
  return rest;
}

/** The item with the patch applied; a field set to null or undefined leaves the item without it. */
export function applyPatch<T extends object>(item: T, patch: object): T {
  const next = { ...item } as Record<string, unknown>;
  for (const [key, value] of Object.entries(patch)) {
    if (value === null || value === undefined) delete next[key];
    else next[key] = value;
  }
  return next as T;
}
