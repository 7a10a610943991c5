import { useCallback, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { useOutsidePress } from '../main-layout/use-outside-press';
import { useTaskStore } from '@/stores/task-store';

import type { ListSortMode } from '@/stores/task-store';

const LABEL_KEYS: Record<ListSortMode, string> = { custom: 'customOrder', alphabetical: 'alphabetical' };
const MODES: readonly ListSortMode[] = ['custom', 'alphabetical'];

/** The button and drop-down that choose the order of the lists. */
export function ListSortMenu() {
  const { t } = useTranslation(['sidebar', 'common']);
  const listSortMode = useTaskStore((state) => state.listSortMode);
  const setListSortMode = useTaskStore((state) => state.setListSortMode);
  const [isListSortMenuOpen, setIsListSortMenuOpen] = useState(false);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const [refs] = useState(() => [buttonRef, menuRef]);
  const close = useCallback(() => setIsListSortMenuOpen(false), []);
  useOutsidePress(refs, isListSortMenuOpen, close);

  return (
    <div className="relative border-b border-border px-2 py-1">
      <button
        ref={buttonRef}
        type="button"
        aria-haspopup="menu"
        aria-expanded={isListSortMenuOpen}
        className="no-drag flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-small text-text-secondary hover:bg-hover"
        onClick={() => setIsListSortMenuOpen((open) => !open)}
      >
        <span aria-hidden="true">☰</span>
        <span className="flex-1 text-left">
          {t('sortBy')}: {t(LABEL_KEYS[listSortMode] ?? 'customOrder')}
        </span>
        <span aria-hidden="true">▾</span>
      </button>
      {isListSortMenuOpen && (
        <div
          ref={menuRef}
          role="menu"
          className="absolute left-2 right-2 top-full z-50 rounded-md border border-border bg-bg-primary py-1 shadow-lg"
        >
          {MODES.map((mode) => (
            <button
              key={mode}
              type="button"
              role="menuitemradio"
              aria-checked={mode === listSortMode}
              className="no-drag flex w-full items-center px-3 py-1.5 text-left text-task-desc text-text-primary hover:bg-hover"
              onClick={() => {
                setListSortMode(mode);
                close();
              }}
            >
              {mode === listSortMode ? <span className="w-5">✓</span> : <span className="w-5" />}
              {t(LABEL_KEYS[mode])}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
