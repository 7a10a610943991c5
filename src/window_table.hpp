#pragma once

// The windows the application creates in code, each with its row of the
// window table; `main` comes from the configuration. Every attribute not set
// here keeps the window builder's default.

#include <zorvik/shell/shell.hpp>

namespace zorvik {

struct WindowRow {
    char const* label;
    char const* route;
    char const* title;
    double width;
    double height;
    bool resizable;
    bool decorated;
    bool visible;
    bool always_on_top;
    bool centered;
};

inline constexpr WindowRow k_tray_window{"tray", "/#/tray", "", 320, 400, false, false, false, false, false};
inline constexpr WindowRow k_quick_add_window{
    "quick-add", "/#/quick-add", "Quick Add Task", 500, 220, false, false, true, true, true};
inline constexpr WindowRow k_preferences_window{
    "preferences", "/#/preferences", "Preferences", 600, 500, false, true, true, false, true};

inline shell::WindowBuilder window_builder(WindowRow const& row)
{
    auto builder = shell::new_window_builder(row.label, row.route);
    shell::set_window_title(builder, row.title);
    auto& a = builder.attributes;
    a.width = row.width;
    a.height = row.height;
    a.resizable = row.resizable;
    a.decorated = row.decorated;
    a.visible = row.visible;
    a.always_on_top = row.always_on_top;
    a.centered = row.centered;
    return builder;
}

}
