import { useEffect, useMemo, useRef } from 'react';

export interface DebouncedOperation<A extends unknown[]> {
  (...args: A): void;
  /** Runs a pending call now, with its own arguments. */
  flush: () => void;
  /** Drops a pending call without running it. */
  cancel: () => void;
}

/**
 * Turns `callback` into an operation that runs it `delay` milliseconds after
 * the last call, with that call's arguments; each call cancels the one still
 * pending. The operation stays the same across renders and always runs the
 * latest `callback`. A call still pending when the component goes away is run
 * then rather than lost, since it carries an edit the user made.
 */
export function useDebouncedCallback<A extends unknown[]>(
  callback: (...args: A) => void,
  delay: number,
): DebouncedOperation<A> {
  const latest = useRef(callback);
  latest.current = callback;

  const operation = useMemo(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    let pending: A | null = null;

    const run = () => {
      const args = pending;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      pending = null;
      if (args) latest.current(...args);
    };
    const debounced = ((...args: A) => {
      if (timer !== null) clearTimeout(timer);
      pending = args;
      timer = setTimeout(run, delay);
    }) as DebouncedOperation<A>;
    debounced.flush = run;
    debounced.cancel = () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      pending = null;
    };
    return debounced;
  }, [delay]);

  useEffect(() => operation.flush, [operation]);
  return operation;
}
