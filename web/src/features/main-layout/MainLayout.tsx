import { DndContext, DragOverlay } from '@dnd-kit/core';
import { useEffect, useRef, useState } from 'react';

import { Sidebar } from '../sidebar/Sidebar';
import { TaskDetailPanel } from '../task-detail/TaskDetailPanel';
import { TaskPane } from '../task-pane/TaskPane';
import { dragEndOutcome, dragStartState, mainWindowCollisions, NO_DRAG } from './drag-rules';
import { DragPreview } from './DragPreview';
import { StoreErrorBanner } from './StoreErrorBanner';
import { useDragSensors } from './use-drag-sensors';
import { useTaskStore } from '@/stores/task-store';

import type { DragEndEvent, DragStartEvent } from '@dnd-kit/core';
import type { DragStartState } from './drag-rules';
import type { Task } from '@/lib/google-tasks';

/** Carries out what a drop decided, through the store's actions. */
async function commitDrop(event: DragEndEvent, started: DragStartState<Task>): Promise<void> {
  const store = useTaskStore.getState();
  const outcome = dragEndOutcome({
    activeId: String(event.active.id),
    overId: event.over ? String(event.over.id) : null,
    started,
    selectedListId: store.selectedListId,
    tasks: store.tasks,
  });
  switch (outcome.kind) {
    case 'reorderLists':
      store.reorderTaskLists(outcome.movedListId, outcome.targetListId);
      return;
    case 'moveToList':
      await store.moveTaskToList(outcome.sourceListId, outcome.taskId, outcome.targetListId);
      return;
    case 'moveTask':
      await store.moveTask(outcome.listId, outcome.taskId, null, outcome.previousTaskId);
      return;
    case 'none':
      return;
  }
}

function SyncingBadge() {
  return (
    <div className="pointer-events-none absolute right-4 top-3 z-40 flex items-center gap-2 text-small text-text-secondary">
      <span className="h-3 w-3 animate-spin rounded-full border-2 border-accent border-t-transparent" />
      Syncing...
    </div>
  );
}

/** The signed-in main window: sidebar, task pane and detail panel in one drag context. */
export function MainLayout() {
  const selectedListId = useTaskStore((state) => state.selectedListId);
  const selectedTaskId = useTaskStore((state) => state.selectedTaskId);
  const isSyncing = useTaskStore((state) => state.isSyncing);
  const [isDetailPanelOpen, setIsDetailPanelOpen] = useState(true);
  const [drag, setDrag] = useState<DragStartState<Task>>(NO_DRAG);
  const draggedListTitle = useTaskStore((state) => state.taskLists.find((list) => list.id === drag.draggedListId)?.title);
  // The drop reads what the start recorded even if no render came in between.
  const dragRef = useRef(drag);
  const sensors = useDragSensors();

  useEffect(() => {
    if (selectedListId !== null) void useTaskStore.getState().fetchTasks(selectedListId);
  }, [selectedListId]);

  useEffect(() => {
    if (selectedTaskId !== null) setIsDetailPanelOpen(true);
  }, [selectedTaskId]);

  const startDrag = ({ active }: DragStartEvent) => {
    dragRef.current = dragStartState(String(active.id), useTaskStore.getState().tasks);
    setDrag(dragRef.current);
  };
  const endDrag = (event: DragEndEvent) => {
    const started = dragRef.current;
    dragRef.current = NO_DRAG;
    setDrag(NO_DRAG);
    void commitDrop(event, started);
  };
  const cancelDrag = () => {
    dragRef.current = NO_DRAG;
    setDrag(NO_DRAG);
  };

  return (
    <div className="relative flex h-screen w-screen overflow-hidden bg-bg-primary">
      <div className="drag-region absolute inset-x-0 top-0 z-30 h-12" aria-hidden="true" />
      {isSyncing && <SyncingBadge />}
      <StoreErrorBanner />
      <DndContext
        sensors={sensors}
        collisionDetection={mainWindowCollisions}
        onDragStart={startDrag}
        onDragEnd={endDrag}
        onDragCancel={cancelDrag}
      >
        <Sidebar isDragging={drag.draggedTask !== null} draggedFromListId={drag.draggedFromListId} />
        {/* The pane keeps 400 pixels wherever the window has room for all three
            columns; in a narrower window (the smallest is 900 wide) it gives
            way, so that the detail panel and its close button stay on screen. */}
        <main className="flex min-w-[min(400px,calc(100vw_-_theme(width.sidebar)_-_theme(width.detail-panel)))] flex-1">
          <TaskPane onTaskSelected={() => setIsDetailPanelOpen(true)} />
        </main>
        {isDetailPanelOpen && selectedTaskId !== null && (
          <TaskDetailPanel onClose={() => setIsDetailPanelOpen(false)} />
        )}
        <DragOverlay dropAnimation={null}>
          <DragPreview
            draggedTask={drag.draggedTask}
            draggedListTitle={draggedListTitle}
            isDraggingList={drag.draggedListId !== null}
          />
        </DragOverlay>
      </DndContext>
    </div>
  );
}
