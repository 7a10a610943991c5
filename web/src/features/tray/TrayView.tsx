// Stands in for the menu-bar window's view until it is built; the root view routes here.
export function TrayView() {
  return <div data-view="TrayView" className="h-screen w-full bg-bg-primary" />;
}
