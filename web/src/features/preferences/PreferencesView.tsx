// Stands in for the preferences window's view until it is built; the root view routes here.
export function PreferencesView() {
  return <div data-view="PreferencesView" className="h-screen w-full bg-bg-primary" />;
}
