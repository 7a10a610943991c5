// Stands in for the quick-add window's view until it is built; the root view routes here.
export function QuickAddView() {
  return <div data-view="QuickAddView" className="h-screen w-full bg-bg-primary" />;
}
