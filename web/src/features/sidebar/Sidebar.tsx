import { AccountHeader } from './AccountHeader';
import { FilterRows } from './FilterRows';
import { ListSortMenu } from './ListSortMenu';
import { NewListInput } from './NewListInput';
import { SearchBox } from './SearchBox';
import { TaskListRows } from './TaskListRows';

export interface SidebarProps {
  /** A task is being dragged. */
  isDragging?: boolean;
  draggedFromListId?: string | null;
}

/** The main window's left column: account, search, filters, lists and the new-list input. */
export function Sidebar({ isDragging = false, draggedFromListId = null }: SidebarProps) {
  return (
    <aside className="flex h-full w-sidebar shrink-0 flex-col border-r border-border bg-bg-sidebar">
      <div className="drag-region h-12 shrink-0" />
      <AccountHeader />
      <SearchBox />
      <FilterRows />
      <div className="min-h-0 flex-1 overflow-y-auto">
        <ListSortMenu />
        <TaskListRows isDragging={isDragging} draggedFromListId={draggedFromListId} />
      </div>
      <NewListInput />
    </aside>
  );
}
