import { useRef, useState } from 'react';

import { useTaskStore } from '@/stores/task-store';

import type { NewTaskFields } from '@/stores/task-store';

/**
 * The add of the small windows: one at a time, a failure only logged. It
 * answers whether the task was added, so the view clears its input only then
 * and a failed add keeps what the user typed for another try.
 */
export function useSingleAdd() {
  const addTask = useTaskStore((state) => state.addTask);
  const [adding, setAdding] = useState(false);
  // State updates land only at the next render; the ref keeps a second Enter
  // pressed within the same moment from starting a second add.
  const running = useRef(false);

  const add = async (listId: string, fields: NewTaskFields): Promise<boolean> => {
    if (running.current) return false;
    running.current = true;
    setAdding(true);
    try {
      await addTask(listId, fields);
      return true;
    } catch (failure) {
      console.error('Failed to add task:', failure);
      return false;
    } finally {
      running.current = false;
      setAdding(false);
    }
  };

  return { adding, add };
}
