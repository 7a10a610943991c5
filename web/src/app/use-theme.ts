import { useEffect } from 'react';
import { getApi } from '@/lib/bridge';

export const DARK_QUERY = '(prefers-color-scheme: dark)';

/** "system" follows the system appearance; every other value is used as it is. */
export function effectiveTheme(theme: string | undefined, systemIsDark: boolean): string | undefined {
  if (theme === 'system') return systemIsDark ? 'dark' : 'light';
  return theme;
}

/** Only "dark" sets the class that switches the stylesheet's colour tokens. */
export function applyTheme(theme: string | undefined): void {
  document.documentElement.classList.toggle('dark', theme === 'dark');
}

const systemIsDark = () => window.matchMedia(DARK_QUERY).matches;

/**
 * Keeps the page's appearance in step with the stored theme: read once at start,
 * then follow "preferences-changed", and while the theme is "system" follow the
 * system appearance as it changes. Until the first read the page stays light.
 */
export function useTheme(): void {
  useEffect(() => {
    let kept: string | undefined = 'system';
    let alive = true;
    const api = getApi();

    api.preferences
      .get()
      .then((preferences) => {
        if (!alive) return;
        kept = preferences.general.theme;
        applyTheme(effectiveTheme(kept, systemIsDark()));
      })
      .catch((failure: unknown) => {
        if (!alive) return;
        console.error('Failed to load theme preference:', failure);
        applyTheme(effectiveTheme('system', systemIsDark()));
      });

    const stopPreferences = api.preferences.onChange((preferences) => {
      kept = preferences?.general?.theme;
      applyTheme(effectiveTheme(kept, systemIsDark()));
    });

    const media = window.matchMedia(DARK_QUERY);
    const onSystemChange = (event: MediaQueryListEvent) => {
      if (kept === 'system') applyTheme(event.matches ? 'dark' : 'light');
    };
    media.addEventListener('change', onSystemChange);

    return () => {
      alive = false;
      stopPreferences();
      media.removeEventListener('change', onSystemChange);
    };
  }, []);
}
