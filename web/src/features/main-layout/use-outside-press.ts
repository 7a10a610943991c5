import { useEffect } from 'react';

import type { RefObject } from 'react';

/**
 * While `active`, a mouse press anywhere outside the given elements calls
 * `onOutsidePress`. Menus of the main window close this way; a press on their
 * own button is inside, so the button's click can toggle them.
 */
export function useOutsidePress(
  refs: readonly RefObject<HTMLElement | null>[],
  active: boolean,
  onOutsidePress: () => void,
): void {
  useEffect(() => {
    if (!active) return undefined;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node | null;
      if (refs.some((ref) => ref.current?.contains(target))) return;
      onOutsidePress();
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [refs, active, onOutsidePress]);
}
