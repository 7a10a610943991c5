import { useEffect, useRef } from 'react';

import type { RefObject } from 'react';

/**
 * Hears the view's keys on the whole document rather than on the view, so
 * they work whatever has the focus, none included: a click on "Add Task"
 * leaves the focus on no control once the emptied title disables the button.
 */
export function useWindowKeys(onKeyDown: (event: KeyboardEvent) => void): void {
  const latest = useRef(onKeyDown);
  latest.current = onKeyDown;
  useEffect(() => {
    const listener = (event: KeyboardEvent) => latest.current(event);
    document.addEventListener('keydown', listener);
    return () => document.removeEventListener('keydown', listener);
  }, []);
}

/**
 * Gives the field the focus whenever the window comes back with the focus on
 * no control. A control the user focused keeps it, so showing the window
 * again moves no focus the user placed.
 */
export function useFocusWhenShown(field: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const onShown = () => {
      const active = document.activeElement;
      if (active === null || active === document.body) field.current?.focus();
    };
    window.addEventListener('focus', onShown);
    return () => window.removeEventListener('focus', onShown);
  }, [field]);
}
