import { CloseMark } from '../login/marks';
import { useTaskStore } from '@/stores/task-store';

/**
 * The task store's last failure, shown the way the sign-in view shows the
 * sign-in store's: an edit that Google refused has already been undone in the
 * lists, and without this the user would not know why.
 */
export function StoreErrorBanner() {
  const error = useTaskStore((state) => state.error);
  const clearError = useTaskStore((state) => state.clearError);
  if (error === null) return null;
  return (
    <div
      role="alert"
      className="no-drag absolute bottom-4 left-1/2 z-50 flex max-w-[480px] -translate-x-1/2 items-center gap-2 rounded-lg bg-bg-secondary px-4 py-3 text-task-desc text-danger shadow-lg ring-1 ring-danger/30"
    >
      <span className="flex-1">{error}</span>
      <button type="button" aria-label="Dismiss error" onClick={clearError} className="shrink-0 hover:opacity-70">
        <CloseMark className="h-4 w-4" />
      </button>
    </div>
  );
}
