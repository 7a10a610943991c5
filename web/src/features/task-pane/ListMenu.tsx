import { useCallback, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { useOutsidePress } from '../main-layout/use-outside-press';

export interface ListMenuProps {
  onRename: () => void;
  onDelete: () => void;
}

/** The "⋮" button of the selected list and its menu with rename and delete. */
export function ListMenu({ onRename, onDelete }: ListMenuProps) {
  const { t } = useTranslation(['tasks', 'common']);
  const [isOpen, setIsOpen] = useState(false);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const [refs] = useState(() => [buttonRef, menuRef]);
  const close = useCallback(() => setIsOpen(false), []);
  useOutsidePress(refs, isOpen, close);

  const choose = (action: () => void) => () => {
    close();
    action();
  };

  return (
    <div className="relative z-40">
      <button
        ref={buttonRef}
        type="button"
        aria-label="⋮"
        aria-haspopup="menu"
        aria-expanded={isOpen}
        className="no-drag flex h-8 w-8 items-center justify-center rounded-md text-text-secondary hover:bg-hover"
        onClick={() => setIsOpen((open) => !open)}
      >
        ⋮
      </button>
      {isOpen && (
        <div
          ref={menuRef}
          role="menu"
          className="no-drag absolute right-0 top-full z-50 w-40 rounded-md border border-border bg-bg-primary py-1 shadow-lg"
        >
          <button
            type="button"
            role="menuitem"
            className="flex w-full gap-2 px-3 py-1.5 text-left text-task-desc text-text-primary hover:bg-hover"
            onClick={choose(onRename)}
          >
            <span aria-hidden="true">✏️</span>
            {t('listMenu.rename')}
          </button>
          <button
            type="button"
            role="menuitem"
            className="flex w-full gap-2 px-3 py-1.5 text-left text-task-desc text-danger hover:bg-hover"
            onClick={choose(onDelete)}
          >
            <span aria-hidden="true">🗑️</span>
            {t('listMenu.delete')}
          </button>
        </div>
      )}
    </div>
  );
}
