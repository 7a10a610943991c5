import { createFocusTrap } from 'focus-trap';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';

export interface DeleteListDialogProps {
  listTitle: string;
  onCancel: () => void;
  onDelete: () => void;
}

/**
 * Asks before a list and its tasks go. It holds the keyboard while it is open:
 * the focus starts on Cancel, Tab goes round its two buttons only, and Escape
 * cancels; a press on the veil does nothing.
 */
export function DeleteListDialog({ listTitle, onCancel, onDelete }: DeleteListDialogProps) {
  const { t } = useTranslation(['tasks', 'common']);
  const box = useRef<HTMLDivElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);
  const latestCancel = useRef(onCancel);
  latestCancel.current = onCancel;

  useEffect(() => {
    if (!box.current) return undefined;
    const trap = createFocusTrap(box.current, {
      initialFocus: () => cancel.current ?? false,
      escapeDeactivates: (event) => {
        event.stopPropagation();
        latestCancel.current();
        return false;
      },
      allowOutsideClick: false,
      // The dialog's buttons are always shown; the trap need not measure
      // their boxes to know they can take the focus.
      tabbableOptions: { displayCheck: 'none' },
    });
    trap.activate();
    return () => {
      trap.deactivate();
    };
  }, []);

  return (
    <div className="no-drag fixed inset-0 z-[100] flex items-center justify-center bg-black/50">
      <div
        ref={box}
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="delete-list-title"
        className="w-80 rounded-xl bg-bg-secondary p-6 shadow-xl"
      >
        <h2 id="delete-list-title" className="text-list-title text-text-primary">
          {t('deleteDialog.title')}
        </h2>
        <p className="mt-2 break-words text-task-desc text-text-secondary">{t('deleteDialog.message', { name: listTitle })}</p>
        <div className="mt-6 flex justify-end gap-2">
          <button
            ref={cancel}
            type="button"
            className="rounded-md px-4 py-1.5 text-task-desc text-text-primary hover:bg-hover"
            onClick={onCancel}
          >
            {t('common:buttons.cancel')}
          </button>
          <button type="button" className="rounded-md bg-danger px-4 py-1.5 text-task-desc text-white" onClick={onDelete}>
            {t('common:buttons.delete')}
          </button>
        </div>
      </div>
    </div>
  );
}
