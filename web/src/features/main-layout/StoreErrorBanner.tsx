import { ErrorAlert } from '../login/ErrorAlert';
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
    <ErrorAlert
      text={error}
      onDismiss={clearError}
      className="no-drag absolute bottom-4 left-1/2 z-50 max-w-[480px] -translate-x-1/2 bg-bg-secondary shadow-lg ring-1 ring-danger/30"
    />
  );
}
