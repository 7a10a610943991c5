import type { ListSortMode, SortMode, TaskState } from './task-store-types';

// Both keys live in the page's local storage, which every window of the
// program shares; each window reads them once, when its page loads.
export const SORT_MODE_KEY = 'sortMode';
export const LIST_SORT_MODE_KEY = 'listSortMode';

function readStored(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Stores a sort mode; a storage that refuses the write changes nothing else. */
export function writeStored(key: string, value: string): void {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    // A full or disabled storage only costs the choice at the next page load.
  }
}

export function loadSortMode(): SortMode {
  return readStored(SORT_MODE_KEY) === 'date' ? 'date' : 'custom';
}

export function loadListSortMode(): ListSortMode {
  return readStored(LIST_SORT_MODE_KEY) === 'alphabetical' ? 'alphabetical' : 'custom';
}

/** The store's starting state, built once when the page's script loads; `reset` returns to it. */
export const initialTaskState: Readonly<TaskState> = Object.freeze({
  taskLists: [],
  tasks: {},
  selectedListId: null,
  selectedTaskId: null,
  activeFilter: 'today',
  searchQuery: '',
  isLoading: false,
  isSyncing: false,
  error: null,
  lastSyncTime: null,
  syncAnswered: false,
  expandedTasks: {},
  sortMode: loadSortMode(),
  listSortMode: loadListSortMode(),
});
