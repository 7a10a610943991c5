import { LIST_SORT_MODE_KEY, SORT_MODE_KEY, writeStored } from './task-store-state';
import { findById, withoutId } from './task-store-entries';
import * as queries from './task-store-queries';
import type { GetTaskState, SetTaskState, TaskViewActions } from './task-store-types';

// The synchronous half of the store: selection, filter, search, sort modes,
// expansion and the queries the views read.
export function createViewActions(set: SetTaskState, get: GetTaskState): TaskViewActions {
  return {
    setTaskLists: (taskLists) => set({ taskLists }),
    setTasks: (listId, tasks) => set((state) => ({ tasks: { ...state.tasks, [listId]: tasks } })),
    selectList: (listId) => set({ selectedListId: listId, selectedTaskId: null, activeFilter: null }),
    selectTask: (taskId) => set({ selectedTaskId: taskId }),
    setActiveFilter: (filter) => set({ activeFilter: filter, selectedListId: null, selectedTaskId: null }),
    setSearchQuery: (query) => set({ searchQuery: query }),
    clearError: () => set({ error: null }),

    toggleTaskExpanded: (taskId) =>
      set((state) => {
        const current = Object.hasOwn(state.expandedTasks, taskId) ? state.expandedTasks[taskId] : true;
        return { expandedTasks: { ...state.expandedTasks, [taskId]: !current } };
      }),

    initializeExpandedTasks: () =>
      set((state) => {
        const expandedTasks = { ...state.expandedTasks };
        for (const entry of Object.values(state.tasks)) {
          for (const task of entry) {
            if (task.parent && !Object.hasOwn(expandedTasks, task.parent)) expandedTasks[task.parent] = true;
          }
        }
        return { expandedTasks };
      }),

    setSortMode: (mode) => {
      writeStored(SORT_MODE_KEY, mode);
      set({ sortMode: mode });
    },
    setListSortMode: (mode) => {
      writeStored(LIST_SORT_MODE_KEY, mode);
      set({ listSortMode: mode });
    },

    reorderTaskLists: (movedListId, targetListId) =>
      set((state) => {
        if (movedListId === targetListId) return {};
        const moved = findById(state.taskLists, movedListId);
        const targetIndex = state.taskLists.findIndex((list) => list.id === targetListId);
        if (!moved || targetIndex < 0) return {};
        // Inserting at the target's former index in the shortened list puts a
        // list moved down right after the target and one moved up right before it.
        const taskLists = withoutId(state.taskLists, movedListId);
        taskLists.splice(targetIndex, 0, moved);
        return { taskLists };
      }),

    getAllTasksFlat: () => queries.getAllTasksFlat(get().tasks),
    getFilteredTasks: () => queries.getFilteredTasks(get()),
    getFilterCount: (filter) => queries.getFilterCount(get().tasks, filter),
    getSubtasks: (listId, parentId) => queries.getSubtasks(get().tasks, listId, parentId),
  };
}
