import { SortableContext, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { useMemo } from 'react';
import { useShallow } from 'zustand/react/shallow';

import { sortableListId } from '../main-layout/drag-rules';
import { DroppableListItem } from './DroppableListItem';
import { openTaskCount } from './list-rules';
import { SortableListItem } from './SortableListItem';
import { orderTaskLists, useTaskStore } from '@/stores/task-store';

export interface TaskListRowsProps {
  isDragging: boolean;
  draggedFromListId: string | null;
}

/** The lists in the chosen order: sortable rows in custom order, fixed rows alphabetically. */
export function TaskListRows({ isDragging, draggedFromListId }: TaskListRowsProps) {
  const { taskLists, tasks, selectedListId, listSortMode, selectList } = useTaskStore(
    useShallow((state) => ({
      taskLists: state.taskLists,
      tasks: state.tasks,
      selectedListId: state.selectedListId,
      listSortMode: state.listSortMode,
      selectList: state.selectList,
    })),
  );
  const lists = useMemo(() => orderTaskLists(taskLists, listSortMode), [taskLists, listSortMode]);

  const rowProps = (list: (typeof lists)[number]) => ({
    id: list.id,
    title: list.title,
    count: openTaskCount(tasks[list.id]),
    isSelected: list.id === selectedListId,
    isSourceList: isDragging && list.id === draggedFromListId,
    onClick: () => selectList(list.id),
  });

  if (listSortMode === 'alphabetical') {
    return (
      <div className="flex flex-col gap-0.5 py-2">
        {lists.map((list) => (
          <DroppableListItem key={list.id} {...rowProps(list)} isDragging={isDragging} />
        ))}
      </div>
    );
  }
  return (
    <SortableContext items={lists.map((list) => sortableListId(list.id))} strategy={verticalListSortingStrategy}>
      <div className="flex flex-col gap-0.5 py-2">
        {lists.map((list) => (
          <SortableListItem key={list.id} {...rowProps(list)} isDraggingTask={isDragging} />
        ))}
      </div>
    </SortableContext>
  );
}
