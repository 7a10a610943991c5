import { getApi } from '@/lib/bridge';
import { googleTasksClient } from '@/lib/google-tasks';
import type { TaskList } from '@/lib/google-tasks';
import { buildDemoData } from './task-store-demo';
import { logFailure } from './task-store-failure';
import { initialTaskState } from './task-store-state';
import type { GetTaskState, SetTaskState, TaskEntries, TaskSyncActions } from './task-store-types';

// Loading, the full sync, the cache shared by all windows through the native
// side, the return to the initial state and the demo data.
export function createSyncActions(set: SetTaskState, get: GetTaskState): TaskSyncActions {
  const client = googleTasksClient;
  // Completed tasks are shown (struck through); hidden ones are left out.
  const readTasks = (listId: string) => client.getTasks(listId, true, false);

  return {
    syncAll: async () => {
      set({ isSyncing: true, error: null });
      try {
        const taskLists = await client.getTaskLists();
        // The lists show at once, before their tasks arrive.
        set({ taskLists });
        const tasks: TaskEntries = {};
        await Promise.all(
          taskLists.map(async (list) => {
            tasks[list.id] = await readTasks(list.id);
          }),
        );
        // The new map replaces the old one whole; a selected list that is gone stays selected.
        set((state) => ({
          tasks,
          isSyncing: false,
          lastSyncTime: Date.now(),
          selectedListId: state.selectedListId ?? taskLists[0]?.id ?? null,
        }));
        get().initializeExpandedTasks();
      } catch (failure) {
        logFailure('Failed to sync:', failure);
        set({ isSyncing: false, error: 'Failed to sync with Google Tasks' });
        return;
      }
      await get().saveToCache();
    },

    fetchTasks: async (listId) => {
      set({ isLoading: true, error: null });
      try {
        const tasks = await readTasks(listId);
        set((state) => ({ tasks: { ...state.tasks, [listId]: tasks }, isLoading: false }));
      } catch (failure) {
        logFailure('Failed to fetch tasks:', failure);
        set({ isLoading: false, error: 'Failed to fetch tasks' });
      }
    },

    fetchTaskLists: async () => {
      set({ isLoading: true, error: null });
      try {
        const taskLists = await client.getTaskLists();
        set((state) => ({
          taskLists,
          isLoading: false,
          selectedListId: state.selectedListId ?? taskLists[0]?.id ?? null,
        }));
      } catch (failure) {
        logFailure('Failed to fetch lists:', failure);
        set({ isLoading: false, error: 'Failed to fetch lists' });
      }
    },

    loadFromCache: async () => {
      try {
        const cache = await getApi().cache.get();
        // The native side keeps Google's objects opaque; they are the ones the last sync stored.
        const taskLists = (Array.isArray(cache?.taskLists) ? cache.taskLists : []) as TaskList[];
        // A cache without lists holds no earlier sync worth showing.
        if (taskLists.length === 0) return;
        set({
          taskLists,
          tasks: (cache.tasks && typeof cache.tasks === 'object' ? cache.tasks : {}) as TaskEntries,
          lastSyncTime: cache.lastSync,
          selectedListId: taskLists[0].id,
        });
        get().initializeExpandedTasks();
      } catch (failure) {
        logFailure('Failed to load from cache:', failure);
      }
    },

    saveToCache: async () => {
      const { taskLists, tasks, lastSyncTime } = get();
      try {
        await getApi().cache.set({ taskLists, tasks, lastSync: lastSyncTime ?? 0 });
      } catch (failure) {
        logFailure('Failed to save to cache:', failure);
      }
    },

    reset: () => set({ ...initialTaskState }),

    loadDemoData: () => {
      const now = new Date();
      const { taskLists, tasks } = buildDemoData(now);
      set({ taskLists, tasks, selectedListId: 'demo-list-1', lastSyncTime: now.getTime() });
      get().initializeExpandedTasks();
    },
  };
}
