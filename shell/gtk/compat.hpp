#pragma once

// The one place where versions of GTK 3 and WebKitGTK are told apart, and the
// small ownership helpers for GLib objects that the backend's files share.

#include <memory>
#include <type_traits>

#include <glib-object.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

// Commands answer pages through script messages with replies, which arrived
// in WebKitGTK 2.40; calling a function with its arguments (so that event
// payloads are never part of script text) came with it.
#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "the GTK backend needs WebKitGTK 2.40 or later (script message replies)"
#endif

namespace zorvik::gtk {

// Releases a GObject reference when it goes out of scope.
struct GObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template<typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

template<typename T>
GObjectPtr<T> adopt(T* object)
{
    return GObjectPtr<T>(object);
}

// Frees a g_malloc'd text.
struct GFree {
    void operator()(gpointer data) const { g_free(data); }
};
using GText = std::unique_ptr<char, GFree>;

// The colour the X server fills a window's exposed areas with before the
// program draws them; nullptr leaves them as they were (GDK's default).
// Deprecated since GTK 3.22 for drawing, but the only way to that fill.
inline void set_exposure_fill(GdkWindow* window, GdkRGBA const* colour)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (colour)
        gdk_window_set_background_rgba(window, colour);
    else
        gdk_window_set_background_pattern(window, nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// Whether a GDK window is iconified (minimised).
inline bool is_iconified(GtkWindow* window)
{
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

}
