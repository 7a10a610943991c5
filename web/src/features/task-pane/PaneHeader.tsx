import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';

import { ListMenu } from './ListMenu';
import { fitTo, TITLE_MAX_LENGTH } from '@/lib/text-limits';

import type { PaneTitle } from './pane-rules';

export interface PaneHeaderProps {
  title: PaneTitle;
  hasList: boolean;
  renameText: string | null;
  onRenameChange: (text: string) => void;
  onRenameSave: () => void;
  onRenameCancel: () => void;
  onStartRename: () => void;
  onStartDelete: () => void;
}

function useTitleText(title: PaneTitle): string {
  const { t } = useTranslation(['tasks', 'common']);
  switch (title.kind) {
    case 'search':
      return `${t('search')}: "${title.query}"`;
    case 'list':
      return title.title;
    case 'filter':
      return t(`common:filters.${title.filter}`);
    case 'none':
      // No list, filter or search is in use (a vanished list, or the moment
      // between deleting a list and showing "today"): the product's name.
      return t('login:appName', { defaultValue: 'Zorvik' });
  }
}

/** The pane's title, or the rename input in its place, and the list menu. */
export function PaneHeader(props: PaneHeaderProps) {
  const text = useTitleText(props.title);
  const inputRef = useRef<HTMLInputElement>(null);
  const isRenaming = props.renameText !== null;

  useEffect(() => {
    if (isRenaming) inputRef.current?.select();
  }, [isRenaming]);

  return (
    <header className="flex items-center gap-2 border-b border-border px-6 py-4">
      {isRenaming ? (
        <input
          ref={inputRef}
          autoFocus
          type="text"
          aria-label={text}
          className="no-drag relative z-40 min-w-0 flex-1 border-b-2 border-accent bg-transparent text-page-title text-text-primary outline-none"
          maxLength={TITLE_MAX_LENGTH}
          value={props.renameText ?? ''}
          onChange={(event) => props.onRenameChange(fitTo(event.target.value, TITLE_MAX_LENGTH))}
          onBlur={props.onRenameSave}
          onKeyDown={(event) => {
            if (event.key === 'Enter') props.onRenameSave();
            if (event.key === 'Escape') props.onRenameCancel();
          }}
        />
      ) : (
        <h1 className="min-w-0 flex-1 truncate text-page-title text-text-primary">{text}</h1>
      )}
      {props.hasList && <ListMenu onRename={props.onStartRename} onDelete={props.onStartDelete} />}
    </header>
  );
}
