// Key presses that a page leaves to its window. WebKitGTK hands every key
// press to the page first; when the page does not handle it, WebKit gives the
// same event back to GTK and lets the view's next key press pass by the page,
// so that the handed-back one reaches the window's own key bindings. When the
// page's handling hid the window (Escape in the quick-add and menu-bar views),
// GTK drops the handed-back press, since its window is no longer on screen,
// and WebKit's permission stays unused: the first key typed after the window
// is shown again then passes by the page and is lost. Each view therefore
// watches its presses, and one that WebKit lets pass although it never went
// to the page is handed to WebKit once more.

#include <algorithm>
#include <array>

#include "gtk_app.hpp"

namespace zorvik::gtk {

namespace {

constexpr char const* watch_key = "zorvik-key-presses";

// A handed-back press is a copy of the original event, so these fields tell
// it apart from a new press.
struct KeyPress {
    guint32 time{0};
    guint keyval{0};
    guint16 keycode{0};
    guint state{0};
    bool operator==(KeyPress const&) const = default;
};

struct KeyWatch {
    // The latest presses that went to WebKit; far more than can be waiting
    // for the page's answer at once.
    std::array<KeyPress, 64> sent{};
    std::size_t next{0};
    // Whether the press being delivered now went to WebKit before.
    bool handed_back{false};
};

KeyPress press_of(GdkEventKey const& event)
{
    return KeyPress{event.time, event.keyval, event.hardware_keycode, event.state};
}

// Runs before WebKit's own handler and only looks.
gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto& watch = *static_cast<KeyWatch*>(data);
    KeyPress const press = press_of(*event);
    watch.handed_back = std::find(watch.sent.begin(), watch.sent.end(), press) != watch.sent.end();
    if (!watch.handed_back)
        watch.sent[watch.next++ % watch.sent.size()] = press;
    return FALSE;
}

// Runs only for a press that WebKit did not take.
gboolean on_key_press_passed(GtkWidget* widget, GdkEventKey* event, gpointer data)
{
    auto& watch = *static_cast<KeyWatch*>(data);
    if (watch.handed_back)
        return FALSE;
    // WebKit spent a permission that a dropped press left behind; this time
    // the press goes to the page.
    return gtk_widget_event(widget, reinterpret_cast<GdkEvent*>(event));
}

}

void watch_key_presses(WebKitWebView* view)
{
    auto* watch = new KeyWatch{};
    g_object_set_data_full(G_OBJECT(view), watch_key, watch, [](gpointer p) { delete static_cast<KeyWatch*>(p); });
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), watch);
    g_signal_connect_after(view, "key-press-event", G_CALLBACK(on_key_press_passed), watch);
}

}
