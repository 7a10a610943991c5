import type { TaskList } from '@/lib/google-tasks';
import { addDays, formatDueDate } from '@/lib/dates';
import type { FlatTask, TaskEntries } from './task-store-types';

type DemoDay = 'today' | 'tomorrow' | 'yesterday' | 'nextWeek' | null;

interface DemoTaskRow {
  id: string;
  title: string;
  notes?: string;
  completed?: boolean;
  due: DemoDay;
  parent?: string;
  position: string;
}

const DEMO_LISTS: [id: string, title: string, tasks: DemoTaskRow[]][] = [
  [
    'demo-list-1',
    'Work',
    [
      { id: 'demo-task-1', title: 'Review project proposal', notes: 'Check the budget section and timeline', due: 'today', position: '00001' },
      { id: 'demo-task-2', title: 'Team meeting', notes: 'Discuss Q1 goals', due: 'today', position: '00002' },
      { id: 'demo-task-3', title: 'Send weekly report', due: 'tomorrow', position: '00003' },
      { id: 'demo-task-4', title: 'Update documentation', completed: true, due: null, position: '00004' },
      { id: 'demo-task-5', title: 'Fix login bug', notes: 'Users report timeout issues', due: 'yesterday', position: '00005' },
      { id: 'demo-subtask-1', title: 'Check API response time', due: null, parent: 'demo-task-5', position: '00001' },
      { id: 'demo-subtask-2', title: 'Review error logs', completed: true, due: null, parent: 'demo-task-5', position: '00002' },
    ],
  ],
  [
    'demo-list-2',
    'Personal',
    [
      { id: 'demo-task-6', title: 'Gym workout', due: 'today', position: '00001' },
      { id: 'demo-task-7', title: 'Call mom', notes: 'Birthday next week!', due: 'tomorrow', position: '00002' },
      { id: 'demo-task-8', title: 'Book dentist appointment', due: 'nextWeek', position: '00003' },
      { id: 'demo-task-9', title: 'Read "Atomic Habits"', due: null, position: '00004' },
    ],
  ],
  [
    'demo-list-3',
    'Shopping',
    [
      { id: 'demo-task-10', title: 'Groceries', notes: 'Milk, eggs, bread, vegetables', due: 'today', position: '00001' },
      { id: 'demo-task-11', title: 'New headphones', due: null, position: '00002' },
      { id: 'demo-task-12', title: 'Birthday gift for Orlaine', due: 'nextWeek', position: '00003' },
    ],
  ],
];

const DAY_OFFSETS: Record<Exclude<DemoDay, null>, number> = { today: 0, tomorrow: 1, yesterday: -1, nextWeek: 7 };

/**
 * The demo lists and tasks with dates relative to `now`. Due dates are the
 * local calendar dates, written as the views write them, so "today" tasks are
 * due today in every time zone.
 */
export function buildDemoData(now: Date): { taskLists: TaskList[]; tasks: TaskEntries } {
  const updated = now.toISOString();
  const completedAt = addDays(now, -1).toISOString();
  const taskLists: TaskList[] = [];
  const tasks: TaskEntries = {};
  for (const [listId, title, rows] of DEMO_LISTS) {
    taskLists.push({ id: listId, title, updated });
    tasks[listId] = rows.map((row) => {
      const task: FlatTask = {
        id: row.id,
        title: row.title,
        status: row.completed ? 'completed' : 'needsAction',
        position: row.position,
        listId,
      };
      if (row.notes) task.notes = row.notes;
      if (row.due) task.due = formatDueDate(addDays(now, DAY_OFFSETS[row.due]));
      if (row.parent) task.parent = row.parent;
      // Only the completed top-level task carries a completion time.
      if (row.completed && !row.parent) task.completed = completedAt;
      return task;
    });
  }
  return { taskLists, tasks };
}
