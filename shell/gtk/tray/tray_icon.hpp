#pragma once

#include <zorvik/shell/result.hpp>

#include <cstdint>
#include <functional>
#include <gtk/gtk.h>
#include <string>
#include <vector>

// Menu-bar icons on Linux. Each is a StatusNotifierItem on the session bus
// (status_notifier.hpp), which the panels of today's desktops show, and a
// GtkStatusIcon in the X11 system tray (the older protocol, which reports
// which button went down and up), shown while no StatusNotifierItem host is
// there. Main thread only.
namespace zorvik::gtk {

enum class TrayButton { left, right, middle };
enum class TrayButtonState { pressed, released };
enum class TrayClickKind { click, double_click };

struct TrayClick {
    TrayClickKind kind{TrayClickKind::click};
    TrayButton button{TrayButton::left};
    TrayButtonState state{TrayButtonState::pressed};
};

struct TrayMenuEntry {
    std::string id;
    std::string text;
    bool enabled{true};
};

enum class TrayImage {
    // Drawn in its own colours.
    colour,
    // Drawn as a grey silhouette: neither protocol lets a tray tint template
    // images, so this is the nearest look to one.
    template_image,
};

struct TrayIconSettings {
    std::vector<std::uint8_t> rgba; // row by row, 8 bits per channel
    int width{};
    int height{};
    TrayImage image{TrayImage::colour};
    // For StatusNotifierItem hosts: the item's Id (the same at each launch),
    // its title, its tooltip (empty for none) and the folder for the icon's
    // files (empty for none).
    std::string name;
    std::string title;
    std::string tooltip;
    std::string icon_folder;
    std::vector<TrayMenuEntry> menu;
    bool menu_on_left_click{};
    std::function<void(TrayClick)> on_click; // may be empty
    std::function<void(std::string const&)> on_menu_item; // may be empty
};

// Puts an icon in the system tray; it lives until the process ends. A right
// click opens the menu (when it has entries), and so does a left click when
// `menu_on_left_click` is set. A StatusNotifierItem host's activation is a
// left click, its context-menu request opens the menu where it asks, and its
// menu's entries are the menu's. Fails for pixels that do not match the size.
shell::Status add_tray_icon(TrayIconSettings entry);

// Whether every tray icon made so far is embedded in an X11 tray host.
bool tray_icons_embedded();

// Whether every tray icon made so far is shown, by a StatusNotifierItem host
// or an X11 tray host.
bool tray_icons_shown();

// Where the tray host shows the icon made `index`-th (0 first), in root
// window coordinates; false while it is not embedded and while the host is
// still giving it the room it asks for (and so may still move it).
bool tray_icon_area(std::size_t index, GdkRectangle& area);

// Whether the menu of the icon made `index`-th is on screen.
bool tray_menu_shown(std::size_t index);

}
