#include "tray/tray_icon.hpp"

#include "tray/services_compat.hpp"
#include "tray/status_notifier.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

// Xlib defines Status as a macro for its own int results, which would rename
// the shell's Status type below; nothing here uses Xlib's.
#undef Status

#include <memory>
#include <optional>

namespace zorvik::gtk {

namespace {

struct TrayIcon {
    TrayIconSettings entry;
    GtkStatusIcon* status_icon{};
    GtkWidget* menu{};
    StatusItem* item{}; // null without a session bus
};

std::vector<std::unique_ptr<TrayIcon>>& icons()
{
    static std::vector<std::unique_ptr<TrayIcon>> list;
    return list;
}

std::optional<TrayButton> button_of(guint number)
{
    switch (number) {
    case 1:
        return TrayButton::left;
    case 2:
        return TrayButton::middle;
    case 3:
        return TrayButton::right;
    default:
        return std::nullopt;
    }
}

bool opens_menu(TrayIcon const& icon, guint number)
{
    return icon.menu && (number == 3 || (number == 1 && icon.entry.menu_on_left_click));
}

gboolean on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer data)
{
    auto* icon = static_cast<TrayIcon*>(data);
    auto button = button_of(event->button);
    if (!button)
        return FALSE;
    // GTK sends a press for each click of a double click and then one
    // GDK_2BUTTON_PRESS; only the last is the double click.
    bool double_click = event->type == GDK_2BUTTON_PRESS;
    if (icon->entry.on_click && (event->type == GDK_BUTTON_PRESS || double_click))
        icon->entry.on_click(
            {double_click ? TrayClickKind::double_click : TrayClickKind::click, *button, TrayButtonState::pressed});
    if (event->type == GDK_BUTTON_PRESS && opens_menu(*icon, event->button))
        compat::popup_menu_at_pointer(GTK_MENU(icon->menu), reinterpret_cast<GdkEvent*>(event));
    return TRUE;
}

gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer data)
{
    auto* icon = static_cast<TrayIcon*>(data);
    auto button = button_of(event->button);
    if (button && icon->entry.on_click)
        icon->entry.on_click({TrayClickKind::click, *button, TrayButtonState::released});
    return TRUE;
}

void on_menu_activate(GtkMenuItem* item, gpointer data)
{
    auto* icon = static_cast<TrayIcon*>(data);
    auto const* id = static_cast<std::string const*>(g_object_get_data(G_OBJECT(item), "zorvik-menu-id"));
    if (id && icon->entry.on_menu_item) {
        // Copy: the handler may end the process or add icons.
        std::string chosen = *id;
        icon->entry.on_menu_item(chosen);
    }
}

// A host's activation is a whole left click: the press and the release, and
// the menu between them when a left click opens it.
void on_item_activate(TrayIcon& icon)
{
    if (icon.entry.on_click)
        icon.entry.on_click({TrayClickKind::click, TrayButton::left, TrayButtonState::pressed});
    if (opens_menu(icon, 1))
        compat::popup_menu_at_pointer(GTK_MENU(icon.menu), nullptr);
    if (icon.entry.on_click)
        icon.entry.on_click({TrayClickKind::click, TrayButton::left, TrayButtonState::released});
}

void start_item(TrayIcon& icon, GdkPixbuf* pixbuf)
{
    StatusItemSettings settings;
    settings.id = icon.entry.name;
    settings.title = icon.entry.title;
    settings.tooltip = icon.entry.tooltip;
    settings.icon_folder = icon.entry.icon_folder;
    settings.image = pixbuf;
    settings.menu = icon.entry.menu;
    settings.item_is_menu = icon.menu && icon.entry.menu_on_left_click;
    settings.on_activate = [&icon] { on_item_activate(icon); };
    settings.on_context_menu = [&icon](int x, int y) {
        if (icon.menu)
            compat::popup_menu_at(GTK_MENU(icon.menu), x, y);
    };
    settings.on_menu_item = [&icon](std::string const& id) {
        if (icon.entry.on_menu_item)
            icon.entry.on_menu_item(id);
    };
    // The X11 tray stands in whenever no StatusNotifierItem host shows the
    // item; where both are there the icon shows once.
    settings.on_shown = [&icon](bool shown) {
        if (shown)
            compat::hide_status_icon(icon.status_icon);
        else
            compat::show_status_icon(icon.status_icon);
    };
    icon.item = start_status_item(std::move(settings));
}

GdkPixbuf* make_pixbuf(TrayIconSettings const& entry)
{
    auto* bytes = g_bytes_new(entry.rgba.data(), entry.rgba.size());
    GdkPixbuf* pixbuf
        = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, entry.width, entry.height, entry.width * 4);
    g_bytes_unref(bytes);
    if (entry.image == TrayImage::template_image) {
        GdkPixbuf* grey = gdk_pixbuf_copy(pixbuf);
        gdk_pixbuf_saturate_and_pixelate(pixbuf, grey, 0.0F, FALSE);
        g_object_unref(pixbuf);
        pixbuf = grey;
    }
    return pixbuf;
}

}

shell::Status add_tray_icon(TrayIconSettings entry)
{
    if (entry.width <= 0 || entry.height <= 0
        || entry.rgba.size() != static_cast<std::size_t>(entry.width) * static_cast<std::size_t>(entry.height) * 4)
        return shell::make_error("the tray icon's pixels do not match its size");

    auto icon = std::make_unique<TrayIcon>();
    icon->entry = std::move(entry);
    GdkPixbuf* pixbuf = make_pixbuf(icon->entry);
    icon->status_icon = compat::new_status_icon(pixbuf);
    if (!icon->status_icon) {
        g_object_unref(pixbuf);
        return shell::make_error("the system tray icon could not be created");
    }

    if (!icon->entry.menu.empty()) {
        icon->menu = gtk_menu_new();
        // The menu lives as long as the icon, which lives as long as the process.
        g_object_ref_sink(icon->menu);
        for (auto const& entry : icon->entry.menu) {
            GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
            gtk_widget_set_sensitive(item, entry.enabled);
            g_object_set_data_full(G_OBJECT(item), "zorvik-menu-id", new std::string(entry.id),
                [](gpointer id) { delete static_cast<std::string*>(id); });
            g_signal_connect(item, "activate", G_CALLBACK(on_menu_activate), icon.get());
            gtk_menu_shell_append(GTK_MENU_SHELL(icon->menu), item);
        }
        gtk_widget_show_all(icon->menu);
    }
    g_signal_connect(icon->status_icon, "button-press-event", G_CALLBACK(on_button_press), icon.get());
    g_signal_connect(icon->status_icon, "button-release-event", G_CALLBACK(on_button_release), icon.get());
    // With a session bus the X11 icon waits until it is known whether a
    // StatusNotifierItem host shows the item (a moment's exchange on the
    // bus); without one it is all there is.
    start_item(*icon, pixbuf);
    g_object_unref(pixbuf);
    if (!icon->item)
        compat::show_status_icon(icon->status_icon);
    icons().push_back(std::move(icon));
    return shell::Status::success();
}

bool tray_icons_embedded()
{
    for (auto const& icon : icons())
        if (!compat::status_icon_embedded(icon->status_icon))
            return false;
    return !icons().empty();
}

bool tray_icons_shown()
{
    for (auto const& icon : icons())
        if (!(icon->item && status_item_shown(*icon->item)) && !compat::status_icon_embedded(icon->status_icon))
            return false;
    return !icons().empty();
}

}

namespace zorvik::gtk {

namespace {

// The window the tray host embeds is GtkStatusIcon's own; GDK knows the
// widget behind it by its X window.
GtkWidget* embedded_widget(GtkStatusIcon* status_icon)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return nullptr;
    GdkWindow* window = gdk_x11_window_lookup_for_display(display, compat::status_icon_window_id(status_icon));
    gpointer widget = nullptr;
    if (window)
        gdk_window_get_user_data(window, &widget);
    return widget ? GTK_WIDGET(widget) : nullptr;
}

}

bool tray_icon_area(std::size_t index, GdkRectangle& area)
{
    if (index >= icons().size())
        return false;
    GtkStatusIcon* status_icon = icons()[index]->status_icon;
    if (!compat::status_icon_embedded(status_icon) || !compat::status_icon_area(status_icon, area))
        return false;
    GtkWidget* widget = embedded_widget(status_icon);
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!window)
        return false;
    // The size comes from GTK's last configure event, the place from the X
    // server: while the host's next resize is still on its way, the two do
    // not belong together.
    int x = 0, y = 0, width = 0, height = 0;
    gdk_window_get_geometry(window, &x, &y, &width, &height);
    if (width != area.width || height != area.height)
        return false;
    // An embedded icon first gets a default size; it then picks its image for
    // the thickness the host gives it and asks for room along the tray, which
    // the host makes by moving it and its neighbours.
    GtkOrientation along = GTK_ORIENTATION_HORIZONTAL;
    g_object_get(status_icon, "orientation", &along, nullptr);
    int asked = 0;
    if (along == GTK_ORIENTATION_HORIZONTAL) {
        gtk_widget_get_preferred_width(widget, &asked, nullptr);
        return area.width >= asked;
    }
    gtk_widget_get_preferred_height(widget, &asked, nullptr);
    return area.height >= asked;
}

bool tray_menu_shown(std::size_t index)
{
    return index < icons().size() && icons()[index]->menu && gtk_widget_get_mapped(icons()[index]->menu);
}

}
