import { create } from 'zustand';
import { createDataActions } from './task-store-actions';
import { createGeneration } from './task-store-generation';
import { initialTaskState } from './task-store-state';
import { createSyncActions } from './task-store-sync';
import type { TaskStore } from './task-store-types';
import { createViewActions } from './task-store-view';

/**
 * The page's one store of task lists, tasks and the main window's view state.
 * Views select single fields with `useTaskStore`, or a query's result with
 * `useShallow` (query results reuse their flat copies while the stored tasks
 * are unchanged, so such selectors settle); plain code uses `taskStore.getState()`.
 */
export const useTaskStore = create<TaskStore>()((set, get) => {
  const generation = createGeneration(set);
  return {
    ...initialTaskState,
    ...createViewActions(set, get),
    ...createDataActions(get, generation),
    ...createSyncActions(set, get, generation),
  };
});

export const taskStore = useTaskStore;

export { initialTaskState, loadListSortMode, loadSortMode } from './task-store-state';
export { orderTaskLists, orderTasks } from './task-store-order';
export { filterAdmits } from './task-store-queries';
export { topLevelTasks } from './task-store-positions';
export { TASK_FILTERS } from './task-store-types';
export type {
  FlatTask,
  ListSortMode,
  NewTaskFields,
  SortMode,
  TaskFilter,
  TaskPatch,
  TaskState,
  TaskStore,
} from './task-store-types';
