import { useCallback, useRef, useState } from 'react';

/**
 * One piece of work at a time: while one runs, a further start does nothing and
 * answers `skipped`. An add on a slow network gives no sign for seconds, and a
 * user who presses Enter again meanwhile must not create the task twice.
 */
export function useSingleFlight() {
  const [busy, setBusy] = useState(false);
  // State updates land only at the next render; the ref keeps a second Enter
  // pressed within the same moment from starting a second run.
  const running = useRef(false);

  const run = useCallback(async <T>(work: () => Promise<T>): Promise<{ skipped: true } | { skipped: false; value: T }> => {
    if (running.current) return { skipped: true };
    running.current = true;
    setBusy(true);
    try {
      return { skipped: false, value: await work() };
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, []);

  return { busy, run };
}
