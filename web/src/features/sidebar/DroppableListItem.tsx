import { useDroppable } from '@dnd-kit/core';

import { droppableListId } from '../main-layout/drag-rules';
import { ListRow } from './ListRow';

export interface DroppableListItemProps {
  id: string;
  title: string;
  count: number;
  isSelected: boolean;
  isDragging: boolean;
  isSourceList: boolean;
  onClick: () => void;
}

/** A list row in alphabetical order: it cannot be dragged but takes dragged tasks. */
export function DroppableListItem({ id, title, count, isSelected, isDragging, isSourceList, onClick }: DroppableListItemProps) {
  const { setNodeRef, isOver } = useDroppable({ id: droppableListId(id), disabled: !isDragging });
  return (
    <ListRow
      data-list-id={id}
      ref={setNodeRef}
      title={title}
      count={count}
      isSelected={isSelected}
      isDraggingTask={isDragging}
      isSourceList={isSourceList}
      isOver={isOver}
      onClick={onClick}
      onKeyDown={(event) => {
        if (event.key === 'Enter' || event.key === ' ') onClick();
      }}
    />
  );
}
