import { useDroppable } from '@dnd-kit/core';
import { useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useCallback } from 'react';

import { droppableListId, sortableListId } from '../main-layout/drag-rules';
import { ListRow } from './ListRow';

export interface SortableListItemProps {
  id: string;
  title: string;
  count: number;
  isSelected: boolean;
  isDraggingTask: boolean;
  isSourceList: boolean;
  onClick: () => void;
}

/**
 * A list row in custom order. The whole row is dragged to reorder lists, and
 * the same element is also the task target of the list; each identity is
 * switched off while the other kind of item is being dragged.
 */
export function SortableListItem({ id, title, count, isSelected, isDraggingTask, isSourceList, onClick }: SortableListItemProps) {
  const sortable = useSortable({ id: sortableListId(id), disabled: { draggable: isDraggingTask, droppable: isDraggingTask } });
  const droppable = useDroppable({ id: droppableListId(id), disabled: !isDraggingTask });
  const { setNodeRef: setSortableRef } = sortable;
  const { setNodeRef: setDroppableRef } = droppable;
  const setRef = useCallback(
    (node: HTMLDivElement | null) => {
      setSortableRef(node);
      setDroppableRef(node);
    },
    [setSortableRef, setDroppableRef],
  );
  const { onKeyDown: startKeyboardDrag, ...listeners } = sortable.listeners ?? {};

  return (
    <ListRow
      data-list-id={id}
      ref={setRef}
      title={title}
      count={count}
      isSelected={isSelected}
      isDraggingTask={isDraggingTask}
      isSourceList={isSourceList}
      isOver={droppable.isOver}
      style={{
        transform: CSS.Transform.toString(sortable.transform),
        transition: sortable.transition,
        opacity: sortable.isDragging ? 0.5 : undefined,
      }}
      {...sortable.attributes}
      {...listeners}
      onKeyDown={(event) => {
        // Enter opens the list, as a click does; Space picks the row up for a
        // keyboard drag. While a drag runs, its own keys (Enter drops) belong
        // to the toolkit.
        if (event.key === 'Enter' && !sortable.isDragging && !sortable.active) {
          event.preventDefault();
          onClick();
          return;
        }
        startKeyboardDrag?.(event);
      }}
      onClick={onClick}
    />
  );
}
