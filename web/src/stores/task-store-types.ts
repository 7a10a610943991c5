import type { Task, TaskList } from '@/lib/google-tasks';

export type TaskFilter = 'today' | 'tomorrow' | 'afterTomorrow' | 'past' | 'all';
export type SortMode = 'custom' | 'date';
export type ListSortMode = 'custom' | 'alphabetical';

export const TASK_FILTERS: readonly TaskFilter[] = ['today', 'tomorrow', 'afterTomorrow', 'past', 'all'];

/** A copy of a top-level task with the id of the list it was found in. */
export type FlatTask = Task & { listId: string };

/** Task fields for `updateTask`; a field set to null removes that value. */
export type TaskPatch = { [K in keyof Task]?: Task[K] | null };

/** The fields a caller may give a new task; missing or empty ones are not sent. */
export interface NewTaskFields {
  title?: string;
  notes?: string;
  due?: string;
}

/** Every list's tasks by list id: top-level tasks and sub-tasks together, completed ones too. */
export type TaskEntries = Record<string, Task[]>;

export interface TaskState {
  taskLists: TaskList[];
  tasks: TaskEntries;
  selectedListId: string | null;
  selectedTaskId: string | null;
  activeFilter: TaskFilter | null;
  searchQuery: string;
  isLoading: boolean;
  isSyncing: boolean;
  error: string | null;
  lastSyncTime: number | null;
  /** Whether a full sync has answered, with lists or a failure, since the store started or was reset. */
  syncAnswered: boolean;
  expandedTasks: Record<string, boolean>;
  sortMode: SortMode;
  listSortMode: ListSortMode;
}

export interface TaskViewActions {
  setTaskLists: (taskLists: TaskList[]) => void;
  setTasks: (listId: string, tasks: Task[]) => void;
  selectList: (listId: string) => void;
  selectTask: (taskId: string | null) => void;
  setActiveFilter: (filter: TaskFilter | null) => void;
  setSearchQuery: (query: string) => void;
  clearError: () => void;
  toggleTaskExpanded: (taskId: string) => void;
  initializeExpandedTasks: () => void;
  setSortMode: (mode: SortMode) => void;
  setListSortMode: (mode: ListSortMode) => void;
  reorderTaskLists: (movedListId: string, targetListId: string) => void;
  getAllTasksFlat: () => FlatTask[];
  getFilteredTasks: () => FlatTask[];
  getFilterCount: (filter: string) => number;
  getSubtasks: (listId: string, parentId: string) => Task[];
}

export interface TaskDataActions {
  addTask: (listId: string, fields: NewTaskFields) => Promise<Task>;
  /** Ends normally after a failure too; answers whether Google took the edit. */
  updateTask: (listId: string, taskId: string, patch: TaskPatch) => Promise<boolean>;
  deleteTask: (listId: string, taskId: string) => Promise<void>;
  toggleTaskComplete: (listId: string, taskId: string) => Promise<void>;
  moveTask: (listId: string, taskId: string, parentId?: string | null, previousId?: string | null) => Promise<void>;
  moveTaskToList: (fromListId: string, taskId: string, toListId: string) => Promise<void>;
  addSubtask: (listId: string, parentId: string, title: string) => Promise<void>;
  updateSubtask: (listId: string, subtaskId: string, title: string) => Promise<void>;
  toggleSubtaskComplete: (listId: string, subtaskId: string) => Promise<void>;
  deleteSubtask: (listId: string, subtaskId: string) => Promise<void>;
  reorderSubtask: (listId: string, subtaskId: string, parentId: string, previousId?: string | null) => Promise<void>;
  addTaskList: (title: string) => Promise<void>;
  updateTaskList: (listId: string, title: string) => Promise<void>;
  deleteTaskList: (listId: string) => Promise<void>;
  clearCompleted: (listId: string) => Promise<void>;
}

export interface TaskSyncActions {
  syncAll: () => Promise<void>;
  fetchTasks: (listId: string) => Promise<void>;
  fetchTaskLists: () => Promise<void>;
  loadFromCache: () => Promise<void>;
  saveToCache: () => Promise<void>;
  reset: () => void;
  loadDemoData: () => void;
}

export type TaskStore = TaskState & TaskViewActions & TaskDataActions & TaskSyncActions;

export type SetTaskState = (
  partial: Partial<TaskState> | ((state: TaskStore) => Partial<TaskState>),
) => void;
export type GetTaskState = () => TaskStore;
