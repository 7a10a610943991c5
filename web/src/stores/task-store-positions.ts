// Google's order of a list's tasks. Among the tasks under one parent, and
// among the top-level tasks, a task stands after another when its `position`
// is greater, compared as text; Google promises nothing of the order in which
// a page of its answer lists them. The store keeps every entry in that order,
// each top-level task followed by its sub-tasks, so that what the views show
// and what a drag or an add sends Google (the previous task, the last
// sub-task) agree with Google.

interface Positioned {
  id: string;
  parent?: string | null;
  position?: string;
}

/**
 * Text order of two tasks' positions, ties by id. A task without a position
 * (one that did not come from Google) stands after those with one, and such
 * tasks keep their order among themselves.
 */
export function comparePositions(a: Positioned, b: Positioned): number {
  if (a.position === undefined || b.position === undefined) {
    return (a.position === undefined ? 1 : 0) - (b.position === undefined ? 1 : 0);
  }
  if (a.position !== b.position) return a.position < b.position ? -1 : 1;
  if (a.id === b.id) return 0;
  return a.id < b.id ? -1 : 1;
}

/**
 * Whether a task stands at the top level of its list, given the ids of the
 * list's tasks: it has no parent, or its parent is not in the list (cleared,
 * deleted elsewhere, or not read), so that it is shown rather than lost.
 */
export function standsAtTopLevel(task: Positioned, listIds: ReadonlySet<string>): boolean {
  return !task.parent || task.parent === task.id || !listIds.has(task.parent);
}

/** The tasks of one list's entry that stand at its top level, in the entry's order. */
export function topLevelTasks<T extends Positioned>(tasks: readonly T[]): T[] {
  const listIds = new Set(tasks.map((task) => task.id));
  return tasks.filter((task) => standsAtTopLevel(task, listIds));
}

/** A list's tasks in Google's order: the top-level ones by position, each followed by its sub-tasks by position. */
export function inListOrder<T extends Positioned>(tasks: readonly T[]): T[] {
  const listIds = new Set(tasks.map((task) => task.id));
  const children = new Map<string, T[]>();
  const roots: T[] = [];
  for (const task of tasks) {
    if (standsAtTopLevel(task, listIds)) {
      roots.push(task);
    } else {
      const parent = task.parent as string;
      children.set(parent, [...(children.get(parent) ?? []), task]);
    }
  }
  const ordered: T[] = [];
  const placed = new Set<T>();
  const visit = (group: readonly T[]) => {
    for (const task of [...group].sort(comparePositions)) {
      if (placed.has(task)) continue;
      placed.add(task);
      ordered.push(task);
      visit(children.get(task.id) ?? []);
    }
  };
  visit(roots);
  // Tasks whose parents name one another in a loop stay, in the order they came.
  for (const task of tasks) if (!placed.has(task)) ordered.push(task);
  return ordered;
}

// Google may number a task's siblings afresh when it places a task among them,
// so the positions that the store holds from its last read can be behind. A
// task just placed therefore goes before the first sibling whose position is
// not smaller than its own: right for a new first task whose position now
// equals the former first task's, as for one that Google put between two.
function placeOf<T extends Positioned>(rest: readonly T[], head: T & { position: string }, listIds: ReadonlySet<string>): number {
  const parent = standsAtTopLevel(head, listIds) ? undefined : (head.parent as string);
  const isSibling = (task: T) => (parent === undefined ? standsAtTopLevel(task, listIds) : task.parent === parent);
  const next = rest.findIndex((task) => isSibling(task) && (task.position === undefined || head.position <= task.position));
  return next >= 0 ? next : rest.length;
}

/**
 * The entry with `placed` (a task, or a task followed by its sub-tasks) put
 * where the first one's position puts it among its siblings, or last in the
 * entry after all of them; older copies of the same ids, which a list load
 * may already have brought in, give way. A task without a position goes
 * first or last, as `fallback` says.
 */
export function placeByPosition<T extends Positioned>(tasks: readonly T[], placed: readonly T[], fallback: 'first' | 'last'): T[] {
  const placedIds = new Set(placed.map((task) => task.id));
  const rest = tasks.filter((task) => !placedIds.has(task.id));
  if (placed.length === 0) return rest;
  const listIds = new Set([...rest.map((task) => task.id), ...placedIds]);
  const head = placed[0];
  let at = fallback === 'first' ? 0 : rest.length;
  if (head.position !== undefined) at = placeOf(rest, { ...head, position: head.position }, listIds);
  rest.splice(at, 0, ...placed);
  return rest;
}
