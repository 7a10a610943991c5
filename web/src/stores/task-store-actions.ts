import { createMayHaveHappened, googleTasksClient } from '@/lib/google-tasks';
import type { Task, TaskFields } from '@/lib/google-tasks';
import { applyPatch, findById, placeItem, placeSubtask, updateById, withoutId } from './task-store-entries';
import { logFailure } from './task-store-failure';
import { createEditQueue } from './task-store-edits';
import type { TaskEdit } from './task-store-edits';
import type { StoreGeneration, StoreWork } from './task-store-generation';
import { placeByPosition } from './task-store-positions';
import { readTasks } from './task-store-sync';
import { entryOf, isCompleted } from './task-store-queries';
import type { GetTaskState, TaskDataActions, TaskEntries, TaskState } from './task-store-types';

// The actions that change tasks and lists on the service. Optimistic ones
// change the store first and, when the service fails, put back the entry (or
// the task lists) as it stood when they began; waiting ones change the store
// only from the service's reply. None of them writes the cache: only a full
// sync does. Every action writes through its own piece of work, so a reply or
// a rollback that arrives after a sign-out leaves the emptied store alone.
export function createDataActions(get: GetTaskState, generation: StoreGeneration): TaskDataActions {
  const client = googleTasksClient;

  const entry = (listId: string): Task[] => entryOf(get().tasks, listId);

  const withoutEntry = (tasks: TaskEntries, listId: string): TaskEntries => {
    const rest = { ...tasks };
    delete rest[listId];
    return rest;
  };

  // A task with its sub-tasks: Google deletes and moves them together.
  const familyIds = (tasks: readonly Task[], taskId: string): string[] => [
    taskId,
    ...tasks.filter((task) => task.parent === taskId).map((task) => task.id),
  ];

  const withoutIds = (tasks: readonly Task[], gone: readonly string[]): Task[] =>
    tasks.filter((task) => !gone.includes(task.id));

  const changeEntry = (work: StoreWork, listId: string, change: (tasks: Task[]) => Task[]) =>
    work.set((state) => ({ tasks: { ...state.tasks, [listId]: change(entryOf(state.tasks, listId)) } }));

  // A rollback stores the snapshot back as the whole entry, so the entry is
  // again what it was when the failed action began. Whatever reached it in
  // the meantime (a task added, a list load, a full sync) is undone with it
  // and comes back with the next load of the list.
  const rollBack = (work: StoreWork, listId: string, snapshot: Task[]) =>
    work.set((state) => ({ tasks: { ...state.tasks, [listId]: snapshot } }));

  // Edits of one task go to Google one at a time, in the order made.
  const edits = createEditQueue();

  // After a failed edit the entry goes back to its snapshot, and the task to
  // what Google last confirmed of it with the edits still on their way over it.
  const rollBackEdit = (work: StoreWork, listId: string, snapshot: Task[], edit: TaskEdit) => {
    rollBack(work, listId, snapshot);
    const shown = edits.shown(edit);
    if (shown) changeEntry(work, listId, (tasks) => updateById(tasks, edit.taskId, () => shown));
  };

  const fail = (
    work: StoreWork,
    consoleText: string,
    error: string,
    failure: unknown,
    extra: Partial<TaskState> = {},
  ) => {
    logFailure(consoleText, failure);
    work.set({ ...extra, error });
  };

  // A create is not sent twice (the client re-sends it only after an answer
  // that says it was not carried out), but when its answer was lost Google
  // may have made it all the same. Reading the list again then shows it once
  // if it was made and not at all if it was not; the failure stays shown.
  const rereadAfterLostCreate = async (work: StoreWork, failure: unknown, listId: string | null) => {
    if (!createMayHaveHappened(failure)) return;
    try {
      if (listId === null) {
        const taskLists = await client.getTaskLists();
        work.set({ taskLists });
      } else {
        const tasks = await readTasks(listId);
        work.set((state) => ({ tasks: { ...state.tasks, [listId]: tasks } }));
      }
    } catch (reread) {
      logFailure(listId === null ? 'Failed to fetch lists:' : 'Failed to fetch tasks:', reread);
    }
  };

  return {
    addTask: async (listId, fields) => {
      const work = generation.begin();
      work.set({ isLoading: true, error: null });
      const body: TaskFields = { title: fields.title || '' };
      if (fields.notes) body.notes = fields.notes;
      if (fields.due) body.due = fields.due;
      try {
        const created = await client.createTask(listId, body);
        // The new task stands where Google's answer puts it (its position), first as a rule.
        changeEntry(work, listId, (tasks) => placeByPosition(tasks, [created], 'first'));
        work.set({ isLoading: false });
        return created;
      } catch (failure) {
        fail(work, 'Failed to add task:', 'Failed to add task', failure, { isLoading: false });
        void rereadAfterLostCreate(work, failure, listId);
        throw failure;
      }
    },

    updateTask: async (listId, taskId, patch) => {
      const work = generation.begin();
      const snapshot = entry(listId);
      const edit = edits.begin(taskId, patch, findById(snapshot, taskId));
      changeEntry(work, listId, (tasks) => updateById(tasks, taskId, (task) => applyPatch(task, patch)));
      try {
        // A field set to null goes to the service as null, which removes it there too.
        const reply = await edits.send(edit, () => client.updateTask(listId, taskId, patch as TaskFields));
        edits.confirm(edit, reply);
        // The reply, with the edits typed since it was sent still over it.
        const shown = edits.shown(edit, reply) ?? reply;
        changeEntry(work, listId, (tasks) => updateById(tasks, taskId, () => shown));
        return true;
      } catch (failure) {
        rollBackEdit(work, listId, snapshot, edit);
        fail(work, 'Failed to update task:', 'Failed to update task', failure);
        return false;
      } finally {
        edits.finish(edit);
      }
    },

    deleteTask: async (listId, taskId) => {
      const work = generation.begin();
      const snapshot = entry(listId);
      // The sub-tasks leave with their parent, as they do on the service, so
      // that no count or view goes on showing them until the next sync. A
      // rollback brings the whole family back in its places.
      const leaving = familyIds(snapshot, taskId);
      changeEntry(work, listId, (tasks) => withoutIds(tasks, leaving));
      const selected = get().selectedTaskId;
      if (selected !== null && leaving.includes(selected)) work.set({ selectedTaskId: null });
      try {
        await client.deleteTask(listId, taskId);
      } catch (failure) {
        rollBack(work, listId, snapshot);
        fail(work, 'Failed to delete task:', 'Failed to delete task', failure);
      }
    },

    toggleTaskComplete: async (listId, taskId) => {
      const work = generation.begin();
      const task = findById(entry(listId), taskId);
      if (!task) return;
      try {
        if (isCompleted(task)) await client.uncompleteTask(listId, taskId);
        else await client.completeTask(listId, taskId);
        const reply = await client.getTask(listId, taskId);
        changeEntry(work, listId, (tasks) => updateById(tasks, taskId, () => reply));
      } catch (failure) {
        fail(work, 'Failed to toggle task completion:', 'Failed to update task', failure);
      }
    },

    moveTask: async (listId, taskId, parentId, previousId) => {
      const work = generation.begin();
      const snapshot = entry(listId);
      const task = findById(snapshot, taskId);
      if (!task) return;
      changeEntry(work, listId, (tasks) => {
        const rest = withoutId(tasks, taskId);
        // Completed tasks and sub-tasks count as neighbours; an unknown previous puts the task first.
        const at = previousId ? rest.findIndex((other) => other.id === previousId) + 1 : 0;
        rest.splice(at, 0, findById(tasks, taskId) ?? task);
        return rest;
      });
      try {
        const reply = await client.moveTask(listId, taskId, parentId || undefined, previousId || undefined);
        changeEntry(work, listId, (tasks) => updateById(tasks, taskId, (moved) => ({ ...moved, ...reply })));
      } catch (failure) {
        rollBack(work, listId, snapshot);
        fail(work, 'Failed to move task:', 'Failed to move task', failure);
      }
    },

    moveTaskToList: async (fromListId, taskId, toListId) => {
      const work = generation.begin();
      if (fromListId === toListId) return;
      const snapshot = entry(fromListId);
      if (!findById(snapshot, taskId)) return;
      // Google moves the sub-tasks with their parent, so they leave the source here too.
      const subtasks = snapshot.filter((task) => task.parent === taskId);
      const leaving = familyIds(snapshot, taskId);
      changeEntry(work, fromListId, (tasks) => withoutIds(tasks, leaving));
      work.set({ selectedTaskId: null, selectedListId: toListId });
      try {
        const moved = await client.moveTaskToList(fromListId, taskId, toListId);
        // The task takes the place Google gave it in the target list (first as a
        // rule), its sub-tasks below it in their order.
        changeEntry(work, toListId, (tasks) => placeByPosition(tasks, [moved, ...subtasks], 'first'));
        work.set({ selectedTaskId: moved.id });
      } catch (failure) {
        rollBack(work, fromListId, snapshot);
        fail(work, 'Failed to move task to list:', 'Failed to move task to list', failure, { selectedListId: fromListId });
      }
    },

    addSubtask: async (listId, parentId, title) => {
      const work = generation.begin();
      if (title.trim() === '') return;
      // Google puts a new task first among its siblings unless told which one
      // it follows; naming the last sub-task (the entry is in Google's order)
      // keeps it last there as well as here.
      const previous = entry(listId).filter((task) => task.parent === parentId).at(-1)?.id;
      try {
        const created = await client.createSubtask(listId, parentId, { title }, previous);
        changeEntry(work, listId, (tasks) => placeByPosition(tasks, [created], 'last'));
      } catch (failure) {
        fail(work, 'Failed to add subtask:', 'Failed to add subtask', failure);
        await rereadAfterLostCreate(work, failure, listId);
      }
    },

    updateSubtask: async (listId, subtaskId, title) => {
      const work = generation.begin();
      if (title.trim() === '') return;
      const snapshot = entry(listId);
      const edit = edits.begin(subtaskId, { title }, findById(snapshot, subtaskId));
      changeEntry(work, listId, (tasks) => updateById(tasks, subtaskId, (subtask) => ({ ...subtask, title })));
      try {
        // The reply is not shown, but it is what Google now holds.
        edits.confirm(edit, await edits.send(edit, () => client.updateTask(listId, subtaskId, { title })));
      } catch (failure) {
        rollBackEdit(work, listId, snapshot, edit);
        fail(work, 'Failed to update subtask:', 'Failed to update subtask', failure);
      } finally {
        edits.finish(edit);
      }
    },

    toggleSubtaskComplete: async (listId, subtaskId) => {
      const work = generation.begin();
      const snapshot = entry(listId);
      const subtask = findById(snapshot, subtaskId);
      if (!subtask) return;
      const wasCompleted = isCompleted(subtask);
      const patch = wasCompleted
        ? { status: 'needsAction', completed: null }
        : { status: 'completed', completed: new Date().toISOString() };
      changeEntry(work, listId, (tasks) => updateById(tasks, subtaskId, (task) => applyPatch(task, patch)));
      try {
        if (wasCompleted) await client.uncompleteTask(listId, subtaskId);
        else await client.completeTask(listId, subtaskId);
      } catch (failure) {
        rollBack(work, listId, snapshot);
        fail(work, 'Failed to toggle subtask completion:', 'Failed to update subtask', failure);
      }
    },

    deleteSubtask: async (listId, subtaskId) => {
      const work = generation.begin();
      const snapshot = entry(listId);
      changeEntry(work, listId, (tasks) => withoutId(tasks, subtaskId));
      try {
        await client.deleteTask(listId, subtaskId);
      } catch (failure) {
        rollBack(work, listId, snapshot);
        fail(work, 'Failed to delete subtask:', 'Failed to delete subtask', failure);
      }
    },

    reorderSubtask: async (listId, subtaskId, parentId, previousId) => {
      const work = generation.begin();
      const snapshot = entry(listId);
      if (!findById(snapshot, subtaskId)) return;
      // The entry takes the new order at once, so the panel, which reads its
      // sub-tasks again whenever the entry changes, keeps showing the order
      // that Google is told about rather than snapping back to the old one.
      changeEntry(work, listId, (tasks) => placeSubtask(tasks, subtaskId, parentId, previousId ?? null));
      try {
        const reply = await client.moveTask(listId, subtaskId, parentId || undefined, previousId || undefined);
        changeEntry(work, listId, (tasks) => updateById(tasks, subtaskId, (moved) => ({ ...moved, ...reply })));
      } catch (failure) {
        rollBack(work, listId, snapshot);
        fail(work, 'Failed to reorder subtask:', 'Failed to reorder subtask', failure);
      }
    },

    addTaskList: async (title) => {
      const work = generation.begin();
      work.set({ isLoading: true, error: null });
      try {
        const created = await client.createTaskList(title);
        work.set((state) => ({ taskLists: placeItem(state.taskLists, created, 'last'), isLoading: false }));
      } catch (failure) {
        fail(work, 'Failed to add list:', 'Failed to add list', failure, { isLoading: false });
        await rereadAfterLostCreate(work, failure, null);
      }
    },

    updateTaskList: async (listId, title) => {
      const work = generation.begin();
      const snapshot = get().taskLists;
      work.set((state) => ({ taskLists: updateById(state.taskLists, listId, (list) => ({ ...list, title })) }));
      try {
        await client.updateTaskList(listId, title);
      } catch (failure) {
        work.set({ taskLists: snapshot });
        fail(work, 'Failed to update list:', 'Failed to update list', failure);
      }
    },

    deleteTaskList: async (listId) => {
      const work = generation.begin();
      const snapshot = get().taskLists;
      const { tasks } = get();
      const entrySnapshot = Object.hasOwn(tasks, listId) ? tasks[listId] : undefined;
      // The list's tasks leave with it, so that no filter, search, count or
      // detail panel goes on showing tasks of a list that is gone.
      work.set((state) => ({
        taskLists: withoutId(state.taskLists, listId),
        tasks: withoutEntry(state.tasks, listId),
        selectedListId: state.selectedListId === listId ? null : state.selectedListId,
        selectedTaskId: entrySnapshot?.some((task) => task.id === state.selectedTaskId) ? null : state.selectedTaskId,
      }));
      try {
        await client.deleteTaskList(listId);
      } catch (failure) {
        work.set((state) => ({
          taskLists: snapshot,
          tasks: entrySnapshot ? { ...state.tasks, [listId]: entrySnapshot } : state.tasks,
        }));
        fail(work, 'Failed to delete list:', 'Failed to delete list', failure);
      }
    },

    clearCompleted: async (listId) => {
      const work = generation.begin();
      try {
        await client.clearCompletedTasks(listId);
      } catch (failure) {
        fail(work, 'Failed to clear completed tasks:', 'Failed to clear completed tasks', failure);
        return;
      }
      // The reload would read the former account's list into the new one's store.
      if (work.isCurrent()) await get().fetchTasks(listId);
    },
  };
}
