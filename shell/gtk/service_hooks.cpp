// What the GTK backend lends the services' page commands: the facts of its
// windows, delivery of an event to one page, and where a page came from.

#include "core/service.hpp"
#include "gtk_app.hpp"
#include "gtk_backend.hpp"

#include <algorithm>

namespace zorvik::gtk {

namespace {

shell::WindowFacts facts_of(NativeWindow const& w)
{
    auto* widget = GTK_WIDGET(w.window);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    // Before the window is realized there is no GdkWindow, and the zero state reads as neither
    // minimized nor fullscreen.
    GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
    int const scale = gtk_widget_get_scale_factor(widget);
    auto const& a = w.attributes;

    shell::WindowFacts facts;
    facts.label = w.label;
    char const* title = gtk_window_get_title(w.window);
    facts.title = title ? title : "";
    facts.visible = gtk_widget_get_visible(widget);
    facts.focused = gtk_window_is_active(w.window);
    facts.maximized = gtk_window_is_maximized(w.window);
    facts.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    facts.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    facts.resizable = gtk_window_get_resizable(w.window);
    facts.decorated = gtk_window_get_decorated(w.window);
    facts.always_on_top = a.always_on_top;
    facts.closable = gtk_window_get_deletable(w.window);
    facts.maximizable = a.maximizable;
    facts.minimizable = a.minimizable;
    facts.scale_factor = scale;

    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(w.window, &width, &height);
    gtk_window_get_position(w.window, &x, &y);
    // GTK reports sizes and positions in logical units; each is multiplied by the scale factor, so
    // an 800×600 window at scale 2 reports 1600×1200.
    facts.inner_size = {static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)};
    facts.inner_position = {x * scale, y * scale};
    // Until the window is mapped its frame is unknown, so the outer size and position repeat the
    // inner ones.
    facts.outer_size = facts.inner_size;
    facts.outer_position = facts.inner_position;
    if (gdk && gtk_widget_get_mapped(widget)) {
        GdkRectangle frame{};
        // The frame extents include the window manager's decorations, so the outer size can exceed
        // the inner one.
        gdk_window_get_frame_extents(gdk, &frame);
        facts.outer_size
            = {static_cast<std::uint32_t>(frame.width * scale), static_cast<std::uint32_t>(frame.height * scale)};
        facts.outer_position = {frame.x * scale, frame.y * scale};
    }
    return facts;
}

}

void install_service_hooks(shell::App& app)
{
    shell::ServiceHooks hooks;
    // Windows are found by label at each call, so a hook never holds a window that may since have
    // been destroyed.
    hooks.window_facts = [](shell::AppHandle, std::string_view label) -> shell::Result<shell::WindowFacts> {
        if (auto w = find_native(label))
            return facts_of(*w);
        return shell::make_error("window `" + std::string(label) + "` not found");
    };
    hooks.window_labels = [](shell::AppHandle) { return window_labels(); };
    hooks.deliver_to_page = [](shell::AppHandle, std::string_view label, shell::Event const& event) -> shell::Status {
        auto w = find_native(label);
        if (!w)
            return shell::make_error("window `" + std::string(label) + "` not found");
        // Delivery goes through the same checks as any event, so a destroyed window or one without
        // a page reports an error, and a page still waiting counts as delivered.
        return deliver_to_window(*w, event);
    };
    // Navigation never leaves the application's scheme, so this only tells a
    // page that is still loading (or failed to) from one of ours.
    hooks.page_origin = [](shell::AppHandle, std::string_view label) {
        auto w = find_native(label);
        char const* uri = w && w->view ? webkit_web_view_get_uri(w->view) : nullptr;
        // A missing window, a window without a view, or a view with no address yet all count as
        // remote.
        return uri ? shell::page_origin_of(uri, page_origin) : shell::PageOrigin::remote;
    };
    hooks.open_url = [](shell::AppHandle app, std::string const& url) { return shell::open_with_system(app, url); };
    shell::set_service_hooks(&app, std::move(hooks));
}

// Drops what the shell kept for the window's page, such as its listeners; a committed load does
// the same for each new document.
void page_ended(NativeWindow const& window)
{
    if (auto* b = backend())
        shell::forget_page(b->app, window.label);
}

}
