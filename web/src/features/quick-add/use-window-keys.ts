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
 * Gives the field the focus each time the window is shown again. The window
 * is only hidden between uses, so a chip or Cancel clicked last time would
 * otherwise keep the focus: the typed title would go nowhere, and Space would
 * press that button. A show is the page turning visible after it was hidden;
 * the focus of a window that merely got the keyboard back stays where it is.
 */
export function useFocusWhenShown(field: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    let wasHidden = document.visibilityState === 'hidden';
    const focusIfShown = () => {
      if (document.visibilityState === 'hidden') {
        wasHidden = true;
      } else if (wasHidden) {
        wasHidden = false;
        field.current?.focus();
      }
    };
    document.addEventListener('visibilitychange', focusIfShown);
    // A page may hear of its window's focus before it hears that it shows.
    window.addEventListener('focus', focusIfShown);
    return () => {
      document.removeEventListener('visibilitychange', focusIfShown);
      window.removeEventListener('focus', focusIfShown);
    };
  }, [field]);
}
