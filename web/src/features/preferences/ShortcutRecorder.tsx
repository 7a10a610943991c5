import { useTranslation } from 'react-i18next';

import { formatShortcut, isCompleteShortcut, shortcutFromKey } from './shortcut-text';

export interface ShortcutRecorderProps {
  /** The stored shortcut text. */
  value: string;
  recording: boolean;
  /** What has been recorded so far, while recording. */
  recorded: string;
  onStart: () => void;
  onRecord: (text: string) => void;
  onSave: () => void;
  onCancel: () => void;
  /** The accessible name of the button at rest: the title of the row. */
  label: string;
}

/** The control of one shortcut row: the stored shortcut at rest, a key catcher while recording. */
export function ShortcutRecorder(props: ShortcutRecorderProps) {
  const { t } = useTranslation('preferences');
  if (!props.recording) {
    return (
      <button
        type="button"
        aria-label={props.label}
        className="rounded-md border border-border bg-bg-primary px-3 py-1 font-mono text-[13px] text-text-primary hover:bg-hover"
        onClick={props.onStart}
      >
        {formatShortcut(props.value)}
      </button>
    );
  }
  return (
    <>
      <input
        readOnly
        autoFocus
        aria-label={props.label}
        placeholder={t('general.pressKeys')}
        className="w-36 rounded-md border-2 border-accent bg-bg-primary px-2 py-1 text-center font-mono text-[13px] text-text-primary outline-none"
        value={props.recorded}
        onKeyDown={(event) => {
          // Every key is the shortcut being recorded, Tab, Enter and Escape too,
          // so none may move the focus, submit or close anything.
          event.preventDefault();
          event.stopPropagation();
          props.onRecord(shortcutFromKey(event));
        }}
      />
      <button
        type="button"
        disabled={!isCompleteShortcut(props.recorded)}
        className="rounded-md bg-accent px-3 py-1 text-[13px] text-white disabled:opacity-50"
        onClick={props.onSave}
      >
        {t('common:buttons.save')}
      </button>
      <button type="button" className="rounded-md px-3 py-1 text-[13px] text-text-secondary" onClick={props.onCancel}>
        {t('common:buttons.cancel')}
      </button>
    </>
  );
}
