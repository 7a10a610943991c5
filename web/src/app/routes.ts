export type Route = 'quick-add' | 'preferences' | 'tray' | 'main';

const ROUTES: Record<string, Route> = {
  '#/quick-add': 'quick-add',
  '#/preferences': 'preferences',
  '#/tray': 'tray',
};

/** The view a window shows, from the hash of its address; the main window has none. */
export function routeOf(hash: string): Route {
  return Object.hasOwn(ROUTES, hash) ? ROUTES[hash] : 'main';
}

/** The windows whose start reads the cached lists: those that show them at once. */
export function loadsCacheAtStart(route: Route): boolean {
  return route === 'main' || route === 'tray';
}
