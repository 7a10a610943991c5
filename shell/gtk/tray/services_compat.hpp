#pragma once

// The system services' use of GTK interfaces that GTK 3 marks deprecated but
// that have no replacement on X11: GtkStatusIcon is the only widget that
// speaks the X11 system-tray protocol with button numbers, and the menu popup
// for it. Kept here so that the deprecation suppressions stay in one place.

#include <gtk/gtk.h>

namespace zorvik::gtk::compat {

// Made hidden: it asks a tray to embed it only once it is shown.
inline GtkStatusIcon* new_status_icon(GdkPixbuf* pixbuf)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return GTK_STATUS_ICON(g_object_new(GTK_TYPE_STATUS_ICON, "pixbuf", pixbuf, "visible", FALSE, nullptr));
    G_GNUC_END_IGNORE_DEPRECATIONS
}

inline void show_status_icon(GtkStatusIcon* icon)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_visible(icon, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// Leaves the tray that embedded it, if any.
inline void hide_status_icon(GtkStatusIcon* icon)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_visible(icon, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

inline bool status_icon_embedded(GtkStatusIcon* icon)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return gtk_status_icon_is_embedded(icon);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

inline bool status_icon_area(GtkStatusIcon* icon, GdkRectangle& area)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return gtk_status_icon_get_geometry(icon, nullptr, &area, nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

inline guint32 status_icon_window_id(GtkStatusIcon* icon)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return gtk_status_icon_get_x11_window_id(icon);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

inline void popup_menu_at_pointer(GtkMenu* menu, GdkEvent* trigger) { gtk_menu_popup_at_pointer(menu, trigger); }

// At a place on the screen (root window coordinates), the top-left corner
// there unless the screen's edge is in the way.
inline void popup_menu_at(GtkMenu* menu, int x, int y)
{
    GdkRectangle place{x, y, 1, 1};
    gtk_menu_popup_at_rect(
        menu, gdk_get_default_root_window(), &place, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
}

}
