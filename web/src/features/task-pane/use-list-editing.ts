import { useRef, useState } from 'react';

import { useTaskStore } from '@/stores/task-store';

/**
 * Rename and delete of the selected list. Enter and leaving the input both
 * save, so a save in progress marks itself to keep the blur that follows the
 * input's removal from saving twice.
 */
export function useListEditing(selectedList: { id: string; title: string } | undefined) {
  const updateTaskList = useTaskStore((state) => state.updateTaskList);
  const deleteTaskList = useTaskStore((state) => state.deleteTaskList);
  const setActiveFilter = useTaskStore((state) => state.setActiveFilter);
  const [renameText, setRenameText] = useState<string | null>(null);
  const [isDeleteDialogOpen, setIsDeleteDialogOpen] = useState(false);
  const finishing = useRef(false);

  const startRename = () => {
    if (!selectedList) return;
    finishing.current = false;
    setRenameText(selectedList.title);
  };
  const cancelRename = () => {
    finishing.current = true;
    setRenameText(null);
  };
  const saveRename = async () => {
    if (finishing.current || renameText === null) return;
    finishing.current = true;
    const title = renameText.trim();
    const listId = useTaskStore.getState().selectedListId;
    try {
      if (listId !== null && title) await updateTaskList(listId, title);
    } finally {
      setRenameText(null);
    }
  };
  const changeRename = (text: string) => {
    finishing.current = false;
    setRenameText(text);
  };

  const confirmDelete = async () => {
    const listId = useTaskStore.getState().selectedListId;
    if (listId === null) return;
    try {
      await deleteTaskList(listId);
    } finally {
      setIsDeleteDialogOpen(false);
      setActiveFilter('today');
    }
  };

  return {
    renameText,
    startRename,
    changeRename,
    saveRename,
    cancelRename,
    isDeleteDialogOpen,
    openDeleteDialog: () => setIsDeleteDialogOpen(true),
    closeDeleteDialog: () => setIsDeleteDialogOpen(false),
    confirmDelete,
  };
}
