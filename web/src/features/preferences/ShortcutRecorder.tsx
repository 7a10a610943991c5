import { useTranslation } from 'react-i18next';

import { formatShortcut, isCompleteShortcut, shortcutFromKey } from './shortcut-text';

import type { KeyboardEvent } from 'react';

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
        className="rounded-md border border-border bg-bg-primary px-3 py-1 font-mono text-[13px] text-text-primary [overflow-wrap:anywhere] hover:bg-hover"
        onClick={props.onStart}
      >
        {formatShortcut(props.value)}
      </button>
    );
  }
  return (
    <>
      <RecordingField
        label={props.label}
        shown={formatShortcut(props.recorded)}
        placeholder={t('general.pressKeys')}
        onKeyDown={(event) => {
          // Every key is the shortcut being recorded, Tab, Enter and Escape too,
          // so none may move the focus, submit or close anything.
          event.preventDefault();
          event.stopPropagation();
          props.onRecord(shortcutFromKey(event));
        }}
      />
      {/* Save and Cancel stay together when the row has to wrap. */}
      <span className="flex gap-2">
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
      </span>
    </>
  );
}

const FIELD_TEXT = 'border-2 px-2 py-1 text-center font-mono text-[13px] [overflow-wrap:anywhere]';

interface RecordingFieldProps {
  label: string;
  shown: string;
  placeholder: string;
  onKeyDown: (event: KeyboardEvent<HTMLTextAreaElement>) => void;
}

/**
 * The read-only field that shows what is being recorded. It is at least 144
 * pixels wide and grows with its text up to the width of the row, then wraps,
 * so a long combination is never cut. A text area, because a text input cannot
 * wrap; an invisible copy of the text sizes the grid cell that the field fills.
 */
function RecordingField({ label, shown, placeholder, onKeyDown }: RecordingFieldProps) {
  return (
    <span className="inline-grid min-w-36 max-w-full">
      <span aria-hidden className={`invisible col-start-1 row-start-1 whitespace-pre-wrap border-transparent ${FIELD_TEXT}`}>
        {shown || placeholder}
      </span>
      <textarea
        readOnly
        autoFocus
        rows={1}
        cols={1}
        aria-label={label}
        placeholder={placeholder}
        className={`col-start-1 row-start-1 h-full w-full resize-none overflow-hidden rounded-md border-accent bg-bg-primary text-text-primary outline-none ${FIELD_TEXT}`}
        value={shown}
        onKeyDown={onKeyDown}
      />
    </span>
  );
}
