import pLimit from 'p-limit';
import { getApi } from '@/lib/bridge';
import { googleTasksClient } from '@/lib/google-tasks';
import type { TaskList } from '@/lib/google-tasks';
import { buildDemoData } from './task-store-demo';
import { logFailure } from './task-store-failure';
import type { StoreGeneration } from './task-store-generation';
import { inListOrder } from './task-store-positions';
import { initialTaskState } from './task-store-state';
import type { GetTaskState, SetTaskState, TaskEntries, TaskState, TaskSyncActions } from './task-store-types';

/**
 * What the task pane shows once a full sync has ended. The sync runs every
 * five minutes, so it keeps the user's view: the selected list while it still
 * exists, with its selected task, or the filter they chose; the search is never
 * touched. A window that shows nothing yet, because this is its first sync or
 * its list is gone, shows the first list (or the filter behind a gone list).
 */
function viewAfterSync(state: TaskState, taskLists: TaskList[]): Partial<TaskState> {
  const { selectedListId, activeFilter, lastSyncTime } = state;
  if (selectedListId !== null && taskLists.some((list) => list.id === selectedListId)) return {};
  const keepsFilter = selectedListId === null && activeFilter !== null && lastSyncTime !== null;
  if (keepsFilter) return {};
  const firstListId = taskLists[0]?.id ?? null;
  if (selectedListId === null) return { selectedListId: firstListId };
  // The selected list is gone, and with it the task that was selected in it.
  return activeFilter === null
    ? { selectedListId: firstListId, selectedTaskId: null }
    : { selectedListId: null, selectedTaskId: null };
}

/**
 * How many lists' tasks a full sync reads at once. An account of a hundred
 * lists read all at the same instant makes its own burst of requests, which
 * Google answers with rate limits. Six is as many connections as both web
 * engines open to one host at a time.
 */
export const SYNC_READS_AT_ONCE = 6;

/**
 * A list's tasks as the store keeps them: completed ones too (they are shown
 * struck through), and hidden ones, since Google's own apps hide the tasks
 * they complete; without them a task completed on the phone would vanish
 * instead of standing among the completed, and its sub-tasks would lose
 * their parent. Google's answer lists them in no promised order; the store
 * keeps them in Google's (`position`).
 */
export const readTasks = async (listId: string) => inListOrder(await googleTasksClient.getTasks(listId, true, true));

// Loading, the full sync, the cache shared by all windows through the native
// side, the return to the initial state and the demo data. Each asynchronous
// action writes through its own piece of work, so that what it reads for an
// account that has signed out meanwhile is dropped.
export function createSyncActions(set: SetTaskState, get: GetTaskState, generation: StoreGeneration): TaskSyncActions {
  const client = googleTasksClient;

  return {
    syncAll: async () => {
      const work = generation.begin();
      work.set({ isSyncing: true, error: null });
      try {
        const taskLists = await client.getTaskLists();
        // The lists show at once, before their tasks arrive.
        work.set({ taskLists });
        const tasks: TaskEntries = {};
        const limit = pLimit(SYNC_READS_AT_ONCE);
        try {
          await Promise.all(
            taskLists.map((list) =>
              limit(async () => {
                tasks[list.id] = await readTasks(list.id);
              }),
            ),
          );
        } finally {
          // One failed read fails the sync; the lists still waiting are not read.
          limit.clearQueue();
        }
        // A sync that the sign-out overtook writes neither the store nor the cache.
        if (!work.isCurrent()) return;
        // The new map replaces the old one whole.
        work.set((state) => ({
          tasks,
          isSyncing: false,
          syncAnswered: true,
          lastSyncTime: Date.now(),
          ...viewAfterSync(state, taskLists),
        }));
        get().initializeExpandedTasks();
      } catch (failure) {
        logFailure('Failed to sync:', failure);
        work.set({ isSyncing: false, syncAnswered: true, error: 'Failed to sync with Google Tasks' });
        return;
      }
      await get().saveToCache();
    },

    fetchTasks: async (listId) => {
      const work = generation.begin();
      work.set({ isLoading: true, error: null });
      try {
        const tasks = await readTasks(listId);
        work.set((state) => ({ tasks: { ...state.tasks, [listId]: tasks }, isLoading: false }));
      } catch (failure) {
        logFailure('Failed to fetch tasks:', failure);
        work.set({ isLoading: false, error: 'Failed to fetch tasks' });
      }
    },

    fetchTaskLists: async () => {
      const work = generation.begin();
      work.set({ isLoading: true, error: null });
      try {
        const taskLists = await client.getTaskLists();
        work.set((state) => ({
          taskLists,
          isLoading: false,
          selectedListId: state.selectedListId ?? taskLists[0]?.id ?? null,
        }));
      } catch (failure) {
        logFailure('Failed to fetch lists:', failure);
        work.set({ isLoading: false, error: 'Failed to fetch lists' });
      }
    },

    loadFromCache: async () => {
      const work = generation.begin();
      try {
        const cache = await getApi().cache.get();
        // The native side keeps Google's objects opaque; they are the ones the last sync stored.
        const taskLists = (Array.isArray(cache?.taskLists) ? cache.taskLists : []) as TaskList[];
        // A cache without lists holds no earlier sync worth showing.
        if (taskLists.length === 0 || !work.isCurrent()) return;
        work.set({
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

    reset: () => {
      generation.advance();
      set({ ...initialTaskState });
    },

    loadDemoData: () => {
      const now = new Date();
      const { taskLists, tasks } = buildDemoData(now);
      set({ taskLists, tasks, selectedListId: 'demo-list-1', lastSyncTime: now.getTime(), syncAnswered: true });
      get().initializeExpandedTasks();
    },
  };
}
