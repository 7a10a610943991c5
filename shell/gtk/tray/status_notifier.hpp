#pragma once

#include "tray/tray_icon.hpp"

#include <functional>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <memory>
#include <string>
#include <vector>

// A tray icon as a StatusNotifierItem on the session bus: the icon that KDE
// Plasma, XFCE, Cinnamon, MATE, swaybar, waybar and GNOME's AppIndicator
// extension show. Each item has a connection to the bus of its own, so that it
// answers at the path hosts look at by default (/StatusNotifierItem) on its
// unique name and on the name it registers, and carries its menu
// (com.canonical.dbusmenu) on the same connection. Main thread only.
namespace zorvik::gtk {

struct StatusItemSettings {
    // The item's Id: the same at each launch, so that a host keeps the
    // user's choices for it (hidden, shown, its place).
    std::string id;
    std::string title;
    std::string tooltip; // empty for none
    // Where the icon's PNG files go for hosts that draw only icon files
    // (IconName and IconThemePath); empty for none.
    std::string icon_folder;
    GdkPixbuf* image{}; // copied; drawn at the sizes hosts ask for
    std::vector<TrayMenuEntry> menu;
    bool item_is_menu{}; // whether a host opens the menu on a left click
    std::function<void()> on_activate; // may be empty
    std::function<void(int x, int y)> on_context_menu; // may be empty
    std::function<void(std::string const&)> on_menu_item; // may be empty
    // Called whenever a host starts or stops showing the item (false also
    // once when it is certain that none shows it at start).
    std::function<void(bool shown)> on_shown;
};

struct StatusItem;

// Puts the item on the session bus; it registers with the desktop's
// StatusNotifierWatcher whenever one is there with a host, again whenever the
// watcher is replaced (a panel restarts). Null when there is no session bus.
// The item lives until the process ends.
StatusItem* start_status_item(StatusItemSettings settings);

// Whether a host shows the item now.
bool status_item_shown(StatusItem const& item);

// The pixels of an image as a StatusNotifierItem carries them (a(iiay): width,
// height, ARGB32 in network byte order, rows top to bottom), at the sizes
// panels draw that are not above the image's own.
GVariant* status_item_pixmaps(GdkPixbuf* image);

}
