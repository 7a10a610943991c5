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
 * Puts an item first (or last). An older copy with the same id, which a list
 * load running beside the action may already have brought in, is dropped so
 * the item never shows twice.
 */
export function placeItem<T extends WithId>(items: readonly T[], item: T, where: 'first' | 'last'): T[] {
  const rest = withoutId(items, item.id);
  return where === 'first' ? [item, ...rest] : [...rest, item];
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
