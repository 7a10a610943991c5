#pragma once

// The two fixed global shortcuts. The shortcut texts in the preferences are
// never applied.

#include <zorvik/shell/shell.hpp>

namespace zorvik {

inline shell::Shortcut quick_add_shortcut()
{
    using namespace shell;
    return make_shortcut(modifiers::control | modifiers::option | modifiers::command, KeyCode::space);
}

inline shell::Shortcut toggle_main_window_shortcut()
{
    using namespace shell;
    return make_shortcut(modifiers::control | modifiers::option | modifiers::command, KeyCode::key_t);
}

// How the desktop's shortcut settings and the command line name the two:
// `zorvik --quick-add` and `zorvik --toggle-main-window` do what the keys do.
inline std::vector<shell::ShortcutName> shortcut_names()
{
    return {
        {quick_add_shortcut(), "quick-add", "Add a task in the quick-add window"},
        {toggle_main_window_shortcut(), "toggle-main-window", "Show or hide the main window"},
    };
}

}
