/*
 * Keeps headless windows as records in the backend's vector and answers the window operations on
 * them. A WindowRef carries a label and a numeric id. Operations find their window by id through
 * live_window, so a ref to a closed window fails even when a new window reuses its label; label
 * lookups go through window_by_label. Closing runs close_requested through copies of the
 * window-event listeners, then erases the window, forgets its page and sends destroyed, while
 * close_window only posts that close to the main loop. Focus is exclusive: giving focus to one
 * window clears it on every other.
 */
#include "../core/service.hpp"
#include "backend.hpp"

namespace zorvik::shell {

namespace headless {

HeadlessWindow* window_by_label(App& app, std::string_view label)
{
    for (auto& window : app.backend->windows)
        if (window.attributes.label == label)
            return &window;
    return nullptr;
}

namespace {

// Iterates a copy, so a listener that adds or removes listeners does not disturb this pass.
void tell_listeners(App& app, WindowRef const& ref, WindowEvent& event)
{
    auto listeners = app.window_event_listeners;
    for (auto& listener : listeners)
        listener(&app, ref, event);
}

}

// Unknown labels are ignored. The ref is built before erasing, since the window pointer points
// into the vector and cannot be used after erase_if.
void request_close(App& app, std::string const& label)
{
    auto* window = window_by_label(app, label);
    if (!window)
        return;
    WindowRef ref{&app, window->attributes.label, window->id};
    CloseRequest request;
    WindowEvent event{WindowEventKind::close_requested, &request};
    tell_listeners(app, ref, event);
    if (request.prevented)
        return;
    std::erase_if(app.backend->windows, [&](HeadlessWindow const& w) { return w.id == ref.id; });
    // The page goes with its window: its listeners end and what it held is
    // released, so a window built again under the same label starts afresh.
    forget_page(&app, ref.label);
    WindowEvent destroyed{WindowEventKind::destroyed, nullptr};
    tell_listeners(app, ref, destroyed);
}

}

namespace {

// The fault check is keyed by the operation and the label, but the window is matched by id only.
Result<HeadlessWindow*> live_window(WindowRef const& ref, std::string_view operation)
{
    if (auto fault = core::injected_fault(operation, ref.label))
        return *fault;
    for (auto& window : ref.app->backend->windows)
        if (window.id == ref.id)
            return &window;
    return make_error("window `" + ref.label + "` no longer exists");
}

}

// Ids come from next_window_id, start at 1 and only grow. A new window that is visible, focused
// and focusable takes focus from all the others; any other new window starts unfocused.
Result<WindowRef> build_window(AppHandle app, WindowBuilder const& builder)
{
    auto const& attributes = builder.attributes;
    if (auto fault = core::injected_fault("build_window", attributes.label))
        return *fault;
    if (headless::window_by_label(*app, attributes.label))
        return make_error("a window with the label `" + attributes.label + "` already exists");
    HeadlessWindow window;
    window.id = app->backend->next_window_id++;
    window.attributes = attributes;
    window.visible = attributes.visible;
    app->backend->windows.push_back(window);
    auto& stored = app->backend->windows.back();
    if (stored.visible && attributes.focused && attributes.focusable) {
        for (auto& other : app->backend->windows)
            other.focused = false;
        stored.focused = true;
    }
    return WindowRef{app, attributes.label, window.id};
}

// Headless windows have no pages to load.
void load_waiting_pages(AppHandle) { }

std::optional<WindowRef> find_window(AppHandle app, std::string_view label)
{
    if (auto* window = headless::window_by_label(*app, label))
        return WindowRef{app, window->attributes.label, window->id};
    return std::nullopt;
}

// Showing a window also unminimizes it; focus is left as it was.
Status show_window(WindowRef const& ref)
{
    auto window = live_window(ref, "show_window");
    if (!window)
        return window.error();
    (*window)->visible = true;
    (*window)->minimized = false;
    return {};
}

Status hide_window(WindowRef const& ref)
{
    auto window = live_window(ref, "hide_window");
    if (!window)
        return window.error();
    (*window)->visible = false;
    (*window)->focused = false;
    return {};
}

Status focus_window(WindowRef const& ref)
{
    auto window = live_window(ref, "focus_window");
    if (!window)
        return window.error();
    // A hidden, minimized or non-focusable window stays unfocused, and the call still succeeds.
    if ((*window)->visible && !(*window)->minimized && (*window)->attributes.focusable) {
        for (auto& other : ref.app->backend->windows)
            other.focused = false;
        (*window)->focused = true;
    }
    return {};
}

Result<bool> is_window_visible(WindowRef const& ref)
{
    auto window = live_window(ref, "is_window_visible");
    if (!window)
        return window.error();
    // A minimized window counts as not visible.
    return (*window)->visible && !(*window)->minimized;
}

// Nothing draws here, so the appearance is only kept.
void set_appearance(AppHandle app, Appearance appearance) { app->backend->appearance = appearance; }

// Only checks that the window exists now. If it is gone by the time the posted work runs,
// request_close ignores the label.
Status close_window(WindowRef const& ref)
{
    auto window = live_window(ref, "close_window");
    if (!window)
        return window.error();
    // Posted, like a click on the close button: the request reaches the
    // listeners from the event loop, not from inside the caller.
    std::string label = ref.label;
    App* app = ref.app;
    post_to_main(app, [app, label] { headless::request_close(*app, label); });
    return {};
}

}
