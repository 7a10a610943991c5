#pragma once

#include "tray/tray_icon.hpp"

#include <functional>
#include <gio/gio.h>
#include <string>
#include <vector>

// A tray icon's menu as com.canonical.dbusmenu, the menu that
// StatusNotifierItem hosts draw themselves: a root (id 0) holding the entries
// in order (ids 1 up). The menu never changes once exported. Main thread only.
namespace zorvik::gtk {

struct DbusMenu {
    std::vector<TrayMenuEntry> entries;
    // Called with the entry's id when a host reports it chosen; may be empty.
    std::function<void(std::string const&)> on_chosen;
};

// Exports the menu at `path` on the connection, where it stays until the
// process ends. False when the connection refuses the path.
bool export_dbus_menu(GDBusConnection* connection, char const* path, DbusMenu menu);

}
