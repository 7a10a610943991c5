// The shell's global shortcuts on X11. The macOS modifier names map to the
// keys at the same place on a PC keyboard: Option to Alt, Command to Super.

#include "gtk_backend.hpp"
#include "shortcuts/shortcuts_x11.hpp"

#include "core/app.hpp"

#include <zorvik/shell/shell.hpp>

#include <X11/keysym.h>

namespace zorvik::shell {

namespace {

std::optional<unsigned> keysym_of(KeyCode key)
{
    auto code = static_cast<unsigned>(key);
    if (key == KeyCode::space)
        return XK_space;
    if (code >= static_cast<unsigned>(KeyCode::key_a) && code <= static_cast<unsigned>(KeyCode::key_z))
        return XK_a + (code - static_cast<unsigned>(KeyCode::key_a));
    if (code >= static_cast<unsigned>(KeyCode::digit0) && code <= static_cast<unsigned>(KeyCode::digit9))
        return XK_0 + (code - static_cast<unsigned>(KeyCode::digit0));
    return std::nullopt;
}

// The combination as this keyboard names it, for messages.
std::string x11_text(Shortcut const& shortcut)
{
    std::string text;
    auto add = [&](bool on, char const* name) {
        if (on)
            text += std::string(name) + "+";
    };
    add(shortcut.modifiers & modifiers::control, "Control");
    add(shortcut.modifiers & modifiers::option, "Alt");
    add(shortcut.modifiers & modifiers::command, "Super");
    add(shortcut.modifiers & modifiers::shift, "Shift");
    auto mac = shortcut_to_text(shortcut);
    return text + mac.substr(mac.rfind('+') + 1);
}

}

Status register_shortcut(AppHandle app, Shortcut const& shortcut)
{
    auto const* service = core::find_plugin(*app, "global-shortcut");
    if (!service)
        return make_error("the global-shortcut service is not registered");
    auto keysym = keysym_of(shortcut.key);
    if (!keysym)
        return make_error("the key of " + shortcut_to_text(shortcut) + " has no counterpart on this keyboard");

    gtk::X11Combination combination;
    combination.keysym = *keysym;
    combination.text = x11_text(shortcut);
    if (shortcut.modifiers & modifiers::control)
        combination.modifiers |= static_cast<unsigned>(gtk::X11Modifier::control);
    if (shortcut.modifiers & modifiers::option)
        combination.modifiers |= static_cast<unsigned>(gtk::X11Modifier::alt);
    if (shortcut.modifiers & modifiers::command)
        combination.modifiers |= static_cast<unsigned>(gtk::X11Modifier::super);
    if (shortcut.modifiers & modifiers::shift)
        combination.modifiers |= static_cast<unsigned>(gtk::X11Modifier::shift);

    ShortcutHandler handler = service->shortcut_handler;
    return gtk::grab_x11_combination(combination, [app, shortcut, handler](gtk::KeyState state) {
        if (handler)
            handler(app, shortcut,
                ShortcutEvent{
                    shortcut.id, state == gtk::KeyState::pressed ? ShortcutState::pressed : ShortcutState::released});
    });
}

}
