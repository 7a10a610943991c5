// The application's windows: one GTK top-level per label holding the web view
// of its page, built with the attributes of the window table, and the window
// operations and events of the shell API.

#include "gtk_app.hpp"
#include "gtk_backend.hpp"

#include "core/app.hpp"

#include <algorithm>
#include <cmath>

namespace zorvik::shell {

using gtk::NativeWindow;

namespace {

Error gone(WindowRef const& ref) { return make_error("window `" + ref.label + "` no longer exists"); }

std::shared_ptr<NativeWindow> resolve(WindowRef const& ref)
{
    auto* b = gtk::backend();
    if (!b)
        return nullptr;
    for (auto const& w : b->windows)
        if (w->id == ref.id && !w->destroyed)
            return w;
    return nullptr;
}

WindowRef ref_of(NativeWindow const& w) { return WindowRef{gtk::backend()->app, w.label, w.id}; }

void tell_listeners(NativeWindow const& w, WindowEvent& event)
{
    auto* b = gtk::backend();
    // A copy: a listener may add or remove windows, and with them change the list.
    auto listeners = b->app->window_event_listeners;
    for (auto const& listener : listeners)
        listener(b->app, ref_of(w), event);
}

void tell_listeners(NativeWindow const& w, WindowEventKind kind)
{
    WindowEvent event{kind, nullptr};
    tell_listeners(w, event);
}

// A close request from the window manager, or from close_window: the
// listeners decide whether the window stays; otherwise GTK destroys it.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* w = static_cast<NativeWindow*>(data);
    CloseRequest request;
    WindowEvent event{WindowEventKind::close_requested, &request};
    tell_listeners(*w, event);
    return request.prevented ? TRUE : FALSE;
}

void on_destroy(GtkWidget*, gpointer data)
{
    auto* w = static_cast<NativeWindow*>(data);
    if (w->destroyed)
        return;
    w->destroyed = true;
    w->view = nullptr;
    gtk::close_page_pipe(*w);
    auto* b = gtk::backend();
    // The GTK window itself keeps the record alive (see build_window), so
    // it outlives this list entry for as long as signals may still arrive.
    auto& list = b->windows;
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto const& p) { return p.get() == w; }), list.end());
    gtk::page_ended(*w);
    if (!b->exiting)
        tell_listeners(*w, WindowEventKind::destroyed);
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data)
{
    tell_listeners(*static_cast<NativeWindow*>(data), WindowEventKind::focused);
    return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data)
{
    tell_listeners(*static_cast<NativeWindow*>(data), WindowEventKind::unfocused);
    return FALSE;
}

// Connected with the GTK window as its data, so that it ends with the window.
void on_composited_changed(GdkScreen*, gpointer window)
{
    if (auto* w = static_cast<std::shared_ptr<NativeWindow>*>(g_object_get_data(G_OBJECT(window), "zorvik-window")))
        gtk::paint_empty_areas(**w);
}

// Only attributes that differ from the window manager's defaults are sent,
// so that a plain window keeps whatever the system gives it.
void on_realize(GtkWidget* widget, gpointer data)
{
    gtk::paint_empty_areas(*static_cast<NativeWindow*>(data));
    auto const& a = static_cast<NativeWindow*>(data)->attributes;
    if (a.minimizable && a.maximizable && a.closable)
        return;
    unsigned functions = GDK_FUNC_MOVE;
    if (a.resizable)
        functions |= GDK_FUNC_RESIZE;
    if (a.minimizable)
        functions |= GDK_FUNC_MINIMIZE;
    if (a.maximizable)
        functions |= GDK_FUNC_MAXIMIZE;
    if (a.closable)
        functions |= GDK_FUNC_CLOSE;
    gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(functions));
}

gboolean on_quit_accelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer)
{
    gtk::quit_from_menu();
    return TRUE;
}

// The standard application menu has one command that matters here: quit,
// on Control+Q in every window.
void add_standard_accelerators(GtkWindow* window)
{
    GtkAccelGroup* group = gtk_accel_group_new();
    gtk_accel_group_connect(group, GDK_KEY_q, GDK_CONTROL_MASK, GtkAccelFlags{},
        g_cclosure_new(G_CALLBACK(on_quit_accelerator), nullptr, nullptr));
    gtk_window_add_accel_group(window, group);
    g_object_unref(group);
}

// However the main page fares, a waiting page loads after this long.
constexpr guint page_wait_limit_seconds = 5;

void load_waiting_page(NativeWindow& w)
{
    if (!w.page_waiting || w.destroyed || !w.view)
        return;
    w.page_waiting = false;
    gtk::load_route(w.view, w.attributes.route);
}

gboolean on_page_wait_over(gpointer data)
{
    auto* w = static_cast<std::shared_ptr<NativeWindow>*>(data);
    load_waiting_page(**w);
    return G_SOURCE_REMOVE;
}

// However the page fares, a window waiting for it shows after this long.
constexpr guint first_show_limit_ms = 2000;

void show_first_time(NativeWindow& w)
{
    if (!w.first_show_pending || w.destroyed)
        return;
    w.first_show_pending = false;
    gtk_widget_show(GTK_WIDGET(w.window));
    // Focus on map only asks a window manager to focus the window; where
    // none does (none runs, or it declines a window that a global shortcut
    // opened), the window would open without the keyboard.
    if (w.attributes.focused && w.attributes.focusable)
        gtk_window_present_with_time(w.window, w.first_show_time);
}

void on_first_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer data)
{
    if (load_event == WEBKIT_LOAD_FINISHED)
        show_first_time(**static_cast<std::shared_ptr<NativeWindow>*>(data));
}

gboolean on_first_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data)
{
    show_first_time(**static_cast<std::shared_ptr<NativeWindow>*>(data));
    return FALSE;
}

gboolean on_first_show_limit(gpointer data)
{
    show_first_time(**static_cast<std::shared_ptr<NativeWindow>*>(data));
    return G_SOURCE_REMOVE;
}

void delete_window_ref(gpointer p, GClosure*) { delete static_cast<std::shared_ptr<NativeWindow>*>(p); }

// A window that is visible when created maps once its page has loaded (its
// first view is then laid out, and draws at the map), or after a limit.
void show_when_loaded(std::shared_ptr<NativeWindow> const& native)
{
    native->first_show_pending = true;
    native->first_show_time = gtk_get_current_event_time();
    g_signal_connect_data(native->view, "load-changed", G_CALLBACK(on_first_load_changed),
        new std::shared_ptr<NativeWindow>(native), delete_window_ref, GConnectFlags{});
    g_signal_connect_data(native->view, "load-failed", G_CALLBACK(on_first_load_failed),
        new std::shared_ptr<NativeWindow>(native), delete_window_ref, GConnectFlags{});
    g_timeout_add_full(G_PRIORITY_DEFAULT, first_show_limit_ms, on_first_show_limit,
        new std::shared_ptr<NativeWindow>(native),
        [](gpointer p) { delete static_cast<std::shared_ptr<NativeWindow>*>(p); });
}

int points(double value) { return std::max(1, static_cast<int>(std::lround(value))); }

void apply_attributes(GtkWindow* window, GtkWidget* view, WindowAttributes const& a)
{
    gtk_window_set_title(window, a.title.c_str());
    gtk_window_set_default_size(window, points(a.width), points(a.height));
    if (a.resizable) {
        if (a.min_width || a.min_height) {
            GdkGeometry geometry{};
            geometry.min_width = a.min_width ? points(*a.min_width) : 1;
            geometry.min_height = a.min_height ? points(*a.min_height) : 1;
            gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
            // GTK keeps the page at least this large itself, also where no
            // window manager reads the hints.
            gtk_widget_set_size_request(view, geometry.min_width, geometry.min_height);
        }
    } else {
        // A window that cannot be resized takes the size of its content.
        gtk_widget_set_size_request(view, points(a.width), points(a.height));
    }
    gtk_window_set_resizable(window, a.resizable);
    gtk_window_set_decorated(window, a.decorated);
    gtk_window_set_deletable(window, a.closable);
    gtk_window_set_keep_above(window, a.always_on_top);
    gtk_window_set_keep_below(window, a.always_on_bottom);
    gtk_window_set_accept_focus(window, a.focusable);
    gtk_window_set_focus_on_map(window, a.focused);
    if (a.centered)
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (a.maximized)
        gtk_window_maximize(window);
}

}

Result<WindowRef> build_window(AppHandle app, WindowBuilder const& builder)
{
    auto* b = app ? app->backend : nullptr;
    if (!b)
        return make_error("the application is not running");
    auto const& a = builder.attributes;
    if (gtk::find_native(a.label))
        return make_error("a window with the label `" + a.label + "` already exists");
    if (auto fault = core::injected_fault("build_window", a.label))
        return *fault;

    auto native = std::make_shared<NativeWindow>();
    native->label = a.label;
    native->id = b->next_window_id++;
    native->attributes = a;
    // The page first: the first view starts the web process, whose start then
    // runs beside this process's making of the window (and, for the first
    // window, GTK's loading of its theme) rather than after it.
    native->view = gtk::create_page(*b, *native);
    GtkWidget* view = GTK_WIDGET(native->view);
    if (!a.page_waits)
        gtk::load_route(native->view, a.route);
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    native->window = window;
    gtk::paint_empty_areas(*native);
    apply_attributes(window, view, a);
    gtk_container_add(GTK_CONTAINER(window), view);
    add_standard_accelerators(window);

    auto* raw = native.get();
    g_object_set_data_full(G_OBJECT(window), "zorvik-window", new std::shared_ptr<NativeWindow>(native),
        [](gpointer p) { delete static_cast<std::shared_ptr<NativeWindow>*>(p); });
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), raw);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), raw);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), raw);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), raw);
    g_signal_connect(window, "realize", G_CALLBACK(on_realize), raw);
    g_signal_connect_object(gtk_widget_get_screen(GTK_WIDGET(window)), "composited-changed",
        G_CALLBACK(on_composited_changed), window, GConnectFlags{});
    b->windows.push_back(native);

    if (a.page_waits) {
        native->page_waiting = true;
        g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, page_wait_limit_seconds, on_page_wait_over,
            new std::shared_ptr<NativeWindow>(native),
            [](gpointer p) { delete static_cast<std::shared_ptr<NativeWindow>*>(p); });
    }
    gtk_widget_show(view);
    if (a.visible) {
        if (native->page_waiting) {
            native->first_show_pending = true;
            native->first_show_time = gtk_get_current_event_time();
            show_first_time(*native);
        } else {
            show_when_loaded(native);
        }
    }
    return ref_of(*native);
}

void load_waiting_pages(AppHandle)
{
    auto* b = gtk::backend();
    if (!b)
        return;
    // A copy: a page load may change the list of windows.
    auto windows = b->windows;
    for (auto const& w : windows)
        load_waiting_page(*w);
}

std::optional<WindowRef> find_window(AppHandle, std::string_view label)
{
    if (auto w = gtk::find_native(label))
        return ref_of(*w);
    return std::nullopt;
}

Status show_window(WindowRef const& ref)
{
    auto w = resolve(ref);
    if (!w)
        return gone(ref);
    // A window shown before its page has loaded shows it as soon as it can.
    load_waiting_page(*w);
    w->first_show_pending = false;
    if (w->hidden_at && !gtk_widget_get_visible(GTK_WIDGET(w->window)))
        gtk_window_move(w->window, w->hidden_at->x, w->hidden_at->y);
    // A minimised window is shown too: showing alone would leave it in the
    // taskbar, and presenting asks the window manager to bring it back and
    // raise it (where none runs, GDK maps and raises it itself).
    gtk_window_deiconify(w->window);
    gtk_window_present_with_time(w->window, gtk_get_current_event_time());
    return Status::success();
}

Status hide_window(WindowRef const& ref)
{
    auto w = resolve(ref);
    if (!w)
        return gone(ref);
    if (gtk_widget_get_visible(GTK_WIDGET(w->window))) {
        gtk::ScreenPosition at;
        gtk_window_get_position(w->window, &at.x, &at.y);
        w->hidden_at = at;
    }
    // Hidden before its page had loaded: it stays hidden.
    w->first_show_pending = false;
    gtk_widget_hide(GTK_WIDGET(w->window));
    return Status::success();
}

Status focus_window(WindowRef const& ref)
{
    auto w = resolve(ref);
    if (!w)
        return gone(ref);
    // Focus acts only on a window that can be seen: neither hidden nor minimised.
    if (!gtk_widget_get_visible(GTK_WIDGET(w->window)) || gtk::is_iconified(w->window))
        return Status::success();
    gtk_window_present_with_time(w->window, gtk_get_current_event_time());
    return Status::success();
}

Result<bool> is_window_visible(WindowRef const& ref)
{
    auto w = resolve(ref);
    if (!w)
        return gone(ref);
    return gtk::on_screen(*w);
}

Status close_window(WindowRef const& ref)
{
    auto w = resolve(ref);
    if (!w)
        return gone(ref);
    gtk::request_close(*w);
    return Status::success();
}

}

namespace zorvik::gtk {

// Without a compositing manager the X server draws a window's exposed areas
// itself until the program draws them: GDK leaves them as they were, so a
// window that another has just uncovered shows stale pieces of that other
// window while its page is busy. An opaque fill in the page's own background
// colour covers them at once. Under a compositor every window draws off the
// screen and GDK's default stays. The view, too, paints what its page has not
// drawn yet in that colour, so a window never shows a white area in the dark
// appearance.
void paint_empty_areas(NativeWindow const& w)
{
    GdkRGBA colour = page_background();
    if (w.view)
        webkit_web_view_set_background_color(w.view, &colour);
    // GTK paints the window's own background at the map, before the view has
    // drawn: in the theme's window colour unless told otherwise.
    constexpr char const* provider_key = "zorvik-background";
    auto* provider = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(w.window), provider_key));
    if (!provider) {
        provider = gtk_css_provider_new();
        gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(w.window)), GTK_STYLE_PROVIDER(provider),
            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_set_data_full(G_OBJECT(w.window), provider_key, provider, g_object_unref);
    }
    gchar* colour_text = gdk_rgba_to_string(&colour);
    gchar* css = g_strdup_printf("window { background-color: %s; }", colour_text);
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    g_free(css);
    g_free(colour_text);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    if (!gdk)
        return;
    if (gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(w.window)))) {
        set_exposure_fill(gdk, nullptr);
        return;
    }
    set_exposure_fill(gdk, &colour);
}

std::shared_ptr<NativeWindow> find_native(std::string_view label)
{
    auto* b = backend();
    if (!b)
        return nullptr;
    for (auto const& w : b->windows)
        if (w->label == label && !w->destroyed)
            return w;
    return nullptr;
}

void request_close(NativeWindow& window)
{
    // The same road as the window manager's close button: delete-event, the
    // listeners, and destruction unless one of them prevented it.
    gtk_window_close(window.window);
}

bool any_window_visible()
{
    auto* b = backend();
    if (!b)
        return false;
    return std::any_of(
        b->windows.begin(), b->windows.end(), [](auto const& w) { return !w->destroyed && on_screen(*w); });
}

bool on_screen(NativeWindow const& window)
{
    return gtk_widget_get_visible(GTK_WIDGET(window.window)) && !is_iconified(window.window);
}

GtkWindow* native_window(std::string_view label)
{
    auto w = find_native(label);
    return w ? w->window : nullptr;
}

std::vector<std::string> window_labels()
{
    std::vector<std::string> labels;
    if (auto* b = backend())
        for (auto const& w : b->windows)
            if (!w->destroyed)
                labels.push_back(w->label);
    return labels;
}

}
