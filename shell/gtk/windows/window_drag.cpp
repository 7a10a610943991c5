// Moving a window by its page's drag strip. WebKitGTK has no notion of a
// draggable page region, so the page script reports a primary-button press on
// the strip and the native side starts the move itself, from the press that
// GTK delivered to the view: its root coordinates and its time come from the
// real event, never from the page.

#include "gtk_app.hpp"

namespace zorvik::gtk {

namespace {

constexpr char const* press_key = "zorvik-primary-press";
constexpr guint primary_button = GDK_BUTTON_PRIMARY;

// The last primary-button press on a view, while the button is still down.
struct PrimaryPress {
    bool held{false};
    gint root_x{0};
    gint root_y{0};
    guint32 time{0};
};

PrimaryPress* press_of(WebKitWebView* view)
{
    return static_cast<PrimaryPress*>(g_object_get_data(G_OBJECT(view), press_key));
}

// Both handlers only look: the event goes on to WebKit, which hands it to the
// page as usual.
gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data)
{
    auto& press = *static_cast<PrimaryPress*>(data);
    if (event->button == primary_button && event->type == GDK_BUTTON_PRESS) {
        press.held = true;
        press.root_x = static_cast<gint>(event->x_root);
        press.root_y = static_cast<gint>(event->y_root);
        press.time = event->time;
    }
    return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data)
{
    if (event->button == primary_button)
        static_cast<PrimaryPress*>(data)->held = false;
    return FALSE;
}

}

void watch_primary_presses(WebKitWebView* view)
{
    auto* press = new PrimaryPress{};
    g_object_set_data_full(G_OBJECT(view), press_key, press, [](gpointer p) { delete static_cast<PrimaryPress*>(p); });
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), press);
    g_signal_connect(view, "button-release-event", G_CALLBACK(on_button_release), press);
}

bool begin_window_drag(NativeWindow const& window)
{
    if (window.destroyed || !window.window || !window.view)
        return false;
    auto* press = press_of(window.view);
    // The page's report arrives after the press went through the web process;
    // a button let go meanwhile was a click, not the start of a drag.
    if (!press || !press->held || !gtk_widget_get_visible(GTK_WIDGET(window.window)))
        return false;
    press->held = false;
    gtk_window_begin_move_drag(
        window.window, static_cast<gint>(primary_button), press->root_x, press->root_y, press->time);
    return true;
}

}
