// Records from the native side are converted so that snake_case field names read
// as camelCase. The keys of the cache's `tasks` map are list ids, not field
// names, and pass unchanged.

function camelCaseKey(key: string): string {
  return key.replace(/_([a-z])/g, (_match, letter: string) => letter.toUpperCase());
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function convert(value: unknown, topLevel: boolean): unknown {
  if (Array.isArray(value)) return value.map((element) => convert(element, false));
  if (!isPlainObject(value)) return value;
  const result: Record<string, unknown> = {};
  for (const [key, field] of Object.entries(value)) {
    const name = camelCaseKey(key);
    if (topLevel && name === 'tasks' && isPlainObject(field)) {
      const byList: Record<string, unknown> = {};
      for (const [listId, tasks] of Object.entries(field)) byList[listId] = convert(tasks, false);
      result[name] = byList;
    } else {
      result[name] = convert(field, false);
    }
  }
  return result;
}

/** Converts every field name of a record (and of everything inside it) to camelCase. */
export function toCamelCaseKeys<T = unknown>(value: unknown): T {
  return convert(value, true) as T;
}
