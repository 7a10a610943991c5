import { KeyboardSensor, PointerSensor, useSensor, useSensors } from '@dnd-kit/core';
import { sortableKeyboardCoordinates } from '@dnd-kit/sortable';

/**
 * The sensors of every drag context in the main window: the pointer starts a
 * drag only after moving 8 pixels, so a plain click still selects; the
 * keyboard picks up with Space or Enter, moves with the arrows to the place of
 * a neighbouring item, drops with Space, Enter or Tab and cancels with Escape.
 */
export function useDragSensors() {
  return useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 8 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
}
