import { closestCenter, DndContext } from '@dnd-kit/core';
import { SortableContext, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { useDragSensors } from '../main-layout/use-drag-sensors';
import { reorderSubtasks } from './subtask-order';
import { SubtaskItem } from './SubtaskItem';
import { SendingMark } from '@/features/task-pane/SendingMark';
import { fitTo, TITLE_MAX_LENGTH } from '@/lib/text-limits';
import { useSingleFlight } from '@/lib/use-single-flight';
import { useTaskStore } from '@/stores/task-store';

import type { DragEndEvent } from '@dnd-kit/core';
import type { Task } from '@/lib/google-tasks';

export interface SubtaskListProps {
  listId: string;
  parentId: string;
}

/** The panel's sub-tasks in a drag context of their own, and the input that adds one. */
export function SubtaskList({ listId, parentId }: SubtaskListProps) {
  const { t } = useTranslation(['tasks', 'common']);
  const tasks = useTaskStore((state) => state.tasks);
  const getSubtasks = useTaskStore((state) => state.getSubtasks);
  const actions = useTaskStore.getState();
  const sensors = useDragSensors();
  const [subtasks, setSubtasks] = useState<Task[]>(() => getSubtasks(listId, parentId));
  const [editing, setEditing] = useState<{ id: string; text: string } | null>(null);
  const [newTitle, setNewTitle] = useState('');
  const { busy: sending, run } = useSingleFlight();
  // Enter saves and removes the input, whose blur must not save a second time.
  const editDone = useRef(false);

  useEffect(() => {
    setSubtasks(getSubtasks(listId, parentId));
  }, [tasks, listId, parentId, getSubtasks]);

  const startEdit = (subtask: Task) => {
    editDone.current = false;
    setEditing({ id: subtask.id, text: subtask.title });
  };
  const saveEdit = () => {
    if (!editing || editDone.current) return;
    editDone.current = true;
    const title = editing.text.trim();
    if (title) void actions.updateSubtask(listId, editing.id, title);
    setEditing(null);
  };
  const cancelEdit = () => {
    editDone.current = true;
    setEditing(null);
  };

  // The title stays in the field, read-only, until Google has answered: emptied
  // at once, a slow add looked like nothing and the user typed it again.
  const addNew = async () => {
    if (!newTitle.trim()) return;
    await run(async () => {
      await actions.addSubtask(listId, parentId, newTitle);
      setNewTitle('');
    });
  };

  const onDragEnd = ({ active, over }: DragEndEvent) => {
    const result = reorderSubtasks(subtasks, String(active.id), over ? String(over.id) : null);
    if (!result) return;
    setSubtasks(result.order);
    void actions.reorderSubtask(listId, String(active.id), parentId, result.previousId);
  };

  return (
    <div>
      <div className="mb-2 flex items-center gap-2 text-task-desc text-text-secondary">
        <span aria-hidden="true">↳</span>
        {t('detail.subtasks', { count: subtasks.length })}
      </div>
      {subtasks.length > 0 && (
        <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
          <SortableContext items={subtasks.map((subtask) => subtask.id)} strategy={verticalListSortingStrategy}>
            <div className="mb-2 flex flex-col gap-1">
              {subtasks.map((subtask) => (
                <SubtaskItem
                  key={subtask.id}
                  subtask={subtask}
                  isEditing={editing?.id === subtask.id}
                  editValue={editing?.id === subtask.id ? editing.text : ''}
                  onToggleComplete={() => void actions.toggleSubtaskComplete(listId, subtask.id)}
                  onDelete={() => void actions.deleteSubtask(listId, subtask.id)}
                  onStartEdit={() => startEdit(subtask)}
                  onEditChange={(text) => setEditing({ id: subtask.id, text })}
                  onEditSave={saveEdit}
                  onEditCancel={cancelEdit}
                />
              ))}
            </div>
          </SortableContext>
        </DndContext>
      )}
      <div className="relative">
        <input
          type="text"
          className={`w-full rounded-md border border-border bg-bg-primary px-3 py-1.5 text-task-desc outline-none placeholder:text-text-secondary focus:ring-2 focus:ring-accent ${
            sending ? 'pr-8 text-text-secondary' : 'text-text-primary'
          }`}
          placeholder={t('detail.addSubtask')}
          aria-label={t('detail.addSubtask')}
          readOnly={sending}
          aria-busy={sending || undefined}
          maxLength={TITLE_MAX_LENGTH}
          value={newTitle}
          onChange={(event) => setNewTitle(fitTo(event.target.value, TITLE_MAX_LENGTH))}
          onKeyDown={(event) => {
            if (event.key === 'Enter' && !event.nativeEvent.isComposing) void addNew();
          }}
        />
        {sending && <SendingMark />}
      </div>
    </div>
  );
}
