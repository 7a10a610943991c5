import { CloseMark } from './marks';

export interface ErrorAlertProps {
  text: string;
  onDismiss: () => void;
  /** Where the alert sits and how it is drawn; the text and its dismiss button are the same everywhere. */
  className: string;
}

/** A store's failure text with the button that dismisses it. */
export function ErrorAlert({ text, onDismiss, className }: ErrorAlertProps) {
  return (
    <div role="alert" className={`flex items-center gap-2 rounded-lg px-4 py-3 text-task-desc text-danger ${className}`}>
      <span className="flex-1">{text}</span>
      <button type="button" aria-label="Dismiss error" onClick={onDismiss} className="shrink-0 hover:opacity-70">
        <CloseMark className="h-4 w-4" />
      </button>
    </div>
  );
}
