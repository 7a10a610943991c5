#pragma once

// The two fixed global shortcuts and the quick-add window the first one
// opens. The shortcut texts in the preferences are never applied.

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

inline shell::WindowBuilder quick_add_window_builder()
{
    auto builder = shell::new_window_builder("quick-add", "/#/quick-add");
    shell::set_window_title(builder, "Quick Add Task");
    builder.attributes.width = 500;
    builder.attributes.height = 220;
    builder.attributes.resizable = false;
    builder.attributes.decorated = false;
    builder.attributes.always_on_top = true;
    builder.attributes.centered = true;
    return builder;
}

}
