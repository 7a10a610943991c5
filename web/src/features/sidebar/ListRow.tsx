import { forwardRef } from 'react';

import { listRowLook } from './list-rules';

import type { CSSProperties, HTMLAttributes } from 'react';
import type { ListRowLook, ListRowState } from './list-rules';

export interface ListRowProps extends ListRowState, Omit<HTMLAttributes<HTMLDivElement>, 'title'> {
  title: string;
  count: number;
  style?: CSSProperties;
}

const ROW_LOOK: Record<ListRowLook, string> = {
  dropTarget: 'bg-accent/20 ring-2 ring-accent text-text-primary',
  selected: 'bg-hover text-accent',
  dropCandidate: 'text-text-primary hover:bg-accent/10',
  plain: 'text-text-primary hover:bg-hover',
};

/** The look shared by both kinds of list row: title left, count pill right. */
export const ListRow = forwardRef<HTMLDivElement, ListRowProps>(function ListRow(
  { title, count, isSelected, isDraggingTask, isSourceList, isOver, className = '', ...rest },
  ref,
) {
  const look = listRowLook({ isSelected, isDraggingTask, isSourceList, isOver });
  const pill = look === 'selected' ? 'bg-accent text-white' : 'bg-bg-secondary text-text-secondary';
  return (
    <div
      ref={ref}
      role="button"
      tabIndex={0}
      aria-current={isSelected ? 'true' : undefined}
      data-look={look}
      className={`no-drag mx-2 flex cursor-pointer items-center justify-between gap-2 rounded-md px-3 py-1.5 transition-colors ${ROW_LOOK[look]} ${className}`}
      {...rest}
    >
      {/* A long name gives way to the count, which is always shown whole. */}
      <span className="min-w-0 flex-1 truncate text-task-desc">{title}</span>
      <span className={`min-w-[20px] shrink-0 rounded-full px-1.5 text-center text-small ${pill}`}>{count}</span>
    </div>
  );
});
