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

}
