import { useState } from 'react';
import { useShallow } from 'zustand/react/shallow';

import { DeleteListDialog } from './DeleteListDialog';
import { NewTaskInput } from './NewTaskInput';
import { completedTasks, paneRows, paneTitle } from './pane-rules';
import { PaneHeader } from './PaneHeader';
import { SortBar } from './SortBar';
import { TaskRows } from './TaskRows';
import { useListEditing } from './use-list-editing';
import { orderTasks, useTaskStore } from '@/stores/task-store';

export interface TaskPaneProps {
  /** Called after a row's click has selected its task, so the layout can show the detail panel. */
  onTaskSelected?: () => void;
}

/** The middle column: the selected list, a date filter or the search results. */
export function TaskPane({ onTaskSelected = () => {} }: TaskPaneProps) {
  const state = useTaskStore(
    useShallow((s) => ({
      taskLists: s.taskLists,
      tasks: s.tasks,
      selectedListId: s.selectedListId,
      activeFilter: s.activeFilter,
      searchQuery: s.searchQuery,
      sortMode: s.sortMode,
      expandedTasks: s.expandedTasks,
      getFilteredTasks: s.getFilteredTasks,
      getSubtasks: s.getSubtasks,
    })),
  );
  const [showCompleted, setShowCompleted] = useState(false);
  const { selectedListId } = state;
  const selectedList = state.taskLists.find((list) => list.id === selectedListId);
  const editing = useListEditing(selectedList);

  const listTasks = selectedListId === null ? [] : (state.tasks[selectedListId] ?? []);
  const rows = paneRows({
    searchQuery: state.searchQuery,
    selectedListId,
    filteredTasks: state.getFilteredTasks(),
    listTasks,
    subtasksOf: (parentId) => (selectedListId === null ? [] : state.getSubtasks(selectedListId, parentId)),
    expandedTasks: state.expandedTasks,
    order: (tasks) => orderTasks(tasks, state.sortMode),
  });
  const completed = completedTasks(selectedListId, listTasks);

  return (
    <section className="flex h-full min-w-0 flex-1 flex-col bg-bg-primary">
      <PaneHeader
        title={paneTitle(state.searchQuery, selectedList, state.activeFilter)}
        hasList={selectedList !== undefined}
        renameText={editing.renameText}
        onRenameChange={editing.changeRename}
        onRenameSave={() => void editing.saveRename()}
        onRenameCancel={editing.cancelRename}
        onStartRename={editing.startRename}
        onStartDelete={editing.openDeleteDialog}
      />
      {/* A selected id whose list is gone (deleted here, or on Google since the last sync) takes no new tasks. */}
      {selectedList && <NewTaskInput listId={selectedList.id} />}
      <SortBar
        showSwitch={selectedListId !== null}
        showCompleted={showCompleted}
        completedCount={completed.length}
        onToggleCompleted={() => setShowCompleted((on) => !on)}
      />
      <TaskRows rows={rows} completed={completed} showCompleted={showCompleted} onTaskSelected={onTaskSelected} />
      {editing.isDeleteDialogOpen && (
        <DeleteListDialog
          listTitle={selectedList?.title ?? ''}
          onCancel={editing.closeDeleteDialog}
          onDelete={() => void editing.confirmDelete()}
        />
      )}
    </section>
  );
}
