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

/**
 * Undoes one action's own change to a list: the items with the given ids get
 * back the form and the place they had in the snapshot (or leave when the
 * snapshot lacked them), while everything that other actions or a sync did to
 * the list in the meantime stays.
 */
export function undoChange<T extends WithId>(current: readonly T[], snapshot: readonly T[], ids: readonly string[]): T[] {
  const touched = new Set(ids);
  const result = current.filter((item) => !touched.has(item.id));
  snapshot.forEach((item, index) => {
    if (!touched.has(item.id)) return;
    // Go back right after the nearest earlier neighbour of the snapshot that is still there.
    let at = 0;
    for (let before = index - 1; before >= 0; before -= 1) {
      const position = result.findIndex((other) => other.id === snapshot[before].id);
      if (position >= 0) {
        at = position + 1;
        break;
      }
    }
    result.splice(at, 0, item);
  });
  return result;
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
