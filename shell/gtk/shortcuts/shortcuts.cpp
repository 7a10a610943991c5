// The shell's global shortcuts: X11 key grabs on the root window, or in a
// Wayland session the desktop's GlobalShortcuts portal, where it has one
// (grabs through XWayland fire only while an X11 window has the focus). The
// macOS modifier names map to the keys at the same place on a PC keyboard:
// Option to Alt, Command to Super. Each shortcut's launch option
// ("--quick-add") does what its key does.

#include "gtk_backend.hpp"
#include "shortcuts/shortcuts_portal.hpp"
#include "shortcuts/shortcuts_x11.hpp"

#include "core/app.hpp"

#include <zorvik/shell/shell.hpp>

#include <X11/keysym.h>

namespace zorvik::gtk {

namespace {

shell::ShortcutName const* name_of(shell::App const& app, shell::Shortcut const& shortcut)
{
    if (auto const* service = shell::core::find_plugin(app, "global-shortcut"))
        for (auto const& named : service->shortcut_names)
            if (named.shortcut == shortcut)
                return &named;
    return nullptr;
}

// Said once, however many ways the shortcuts failed: the launch options
// reach the program on any desktop that lets the user bind a command to keys.
void report_no_shortcuts(shell::App const& app, std::string const& why)
{
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    std::string program = app.context.package.crate_name.empty() ? "zorvik" : app.context.package.crate_name;
    std::string commands;
    if (auto const* service = shell::core::find_plugin(app, "global-shortcut"))
        for (auto const& named : service->shortcut_names)
            commands += (commands.empty() ? "" : " and ") + ("\"" + program + " --" + named.name + "\"");
    shell::print_error("Global shortcuts may not reach " + app.context.product_name + " in this session (" + why
        + "): bind the commands " + commands + " to keys in the desktop's keyboard settings");
}

// A shortcut on its way to the portal, with the grab that stands in for it
// if the portal is missing or refuses.
struct Queued {
    PortalShortcut portal;
    X11Combination combination;
    X11ShortcutHandler handler;
};

enum class PortalState { unasked, asking, unavailable };

struct Portal {
    PortalState state{PortalState::unasked};
    std::vector<Queued> queued{};
};

Portal& portal()
{
    static Portal instance;
    return instance;
}

// The grabs in the order of their registration; the first that fails ends
// them, as a failed registration ends the application's own.
void grab_instead(shell::AppHandle app, std::string const& why)
{
    auto& p = portal();
    p.state = PortalState::unavailable;
    for (auto const& queued : p.queued)
        if (auto status = grab_x11_combination(queued.combination, queued.handler); !status) {
            shell::print_error("Failed to setup global shortcuts: " + status.error().message);
            break;
        }
    report_no_shortcuts(*app, why + "; X11 key grabs reach it only while one of its windows has the focus");
}

void ask_portal(shell::AppHandle app)
{
    auto& p = portal();
    p.state = PortalState::asking;
    std::vector<PortalShortcut> shortcuts;
    for (auto const& queued : p.queued)
        shortcuts.push_back(queued.portal);
    PortalCallbacks callbacks;
    callbacks.on_key = [](std::string const& id, KeyState state) {
        for (auto const& queued : portal().queued)
            if (queued.portal.id == id) {
                auto handler = queued.handler;
                handler(state);
                return;
            }
    };
    callbacks.on_unavailable = [app](std::string const& why) { grab_instead(app, why); };
    bind_portal_shortcuts(app->context.identifier, std::move(shortcuts), std::move(callbacks));
}

using namespace shell;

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

std::vector<std::string> launch_actions(shell::AppHandle app, std::vector<std::string> const& options)
{
    std::vector<std::string> actions;
    auto const* service = app ? shell::core::find_plugin(*app, "global-shortcut") : nullptr;
    if (!service)
        return actions;
    for (auto const& option : options)
        for (auto const& named : service->shortcut_names)
            if (option == "--" + named.name)
                actions.push_back(named.name);
    return actions;
}

void run_shortcut_action(shell::AppHandle app, std::string_view name)
{
    auto const* service = shell::core::find_plugin(*app, "global-shortcut");
    if (!service || !service->shortcut_handler)
        return;
    for (auto const& named : service->shortcut_names)
        if (named.name == name) {
            // Copies: the handler may register further services.
            auto handler = service->shortcut_handler;
            auto shortcut = named.shortcut;
            handler(app, shortcut, shell::ShortcutEvent{shortcut.id, shell::ShortcutState::pressed});
            handler(app, shortcut, shell::ShortcutEvent{shortcut.id, shell::ShortcutState::released});
            return;
        }
}

}

namespace zorvik::shell {

Status register_shortcut(AppHandle app, Shortcut const& shortcut)
{
    auto const* service = core::find_plugin(*app, "global-shortcut");
    if (!service)
        return make_error("the global-shortcut service is not registered");
    auto keysym = gtk::keysym_of(shortcut.key);
    if (!keysym)
        return make_error("the key of " + shortcut_to_text(shortcut) + " has no counterpart on this keyboard");

    gtk::X11Combination combination;
    combination.keysym = *keysym;
    combination.text = gtk::x11_text(shortcut);
    if (shortcut.modifiers & modifiers::control)
        combination.modifiers |= static_cast<unsigned>(gtk::X11Modifier::control);
    if (shortcut.modifiers & modifiers::option)
        combination.modifiers |= static_cast<unsigned>(gtk::X11Modifier::alt);
    if (shortcut.modifiers & modifiers::command)
        combination.modifiers |= static_cast<unsigned>(gtk::X11Modifier::super);
    if (shortcut.modifiers & modifiers::shift)
        combination.modifiers |= static_cast<unsigned>(gtk::X11Modifier::shift);

    ShortcutHandler handler = service->shortcut_handler;
    gtk::X11ShortcutHandler on_key = [app, shortcut, handler](gtk::KeyState state) {
        if (handler)
            handler(app, shortcut,
                ShortcutEvent{
                    shortcut.id, state == gtk::KeyState::pressed ? ShortcutState::pressed : ShortcutState::released});
    };

    // The shortcuts registered in one turn of the main loop go to the portal
    // together, in one session.
    auto& portal = gtk::portal();
    if (gtk::in_wayland_session() && portal.state != gtk::PortalState::unavailable) {
        for (auto const& queued : portal.queued)
            if (queued.combination.keysym == combination.keysym
                && queued.combination.modifiers == combination.modifiers)
                return make_error(combination.text + " is already registered");
        auto const* named = gtk::name_of(*app, shortcut);
        gtk::PortalShortcut bound{named ? named->name : "shortcut-" + std::to_string(shortcut.id),
            named ? named->description : combination.text, gtk::portal_trigger(combination)};
        portal.queued.push_back(gtk::Queued{std::move(bound), combination, std::move(on_key)});
        if (portal.state == gtk::PortalState::unasked) {
            portal.state = gtk::PortalState::asking;
            gtk::run_on_main([app] { gtk::ask_portal(app); });
        }
        return Status::success();
    }

    auto status = gtk::grab_x11_combination(combination, std::move(on_key));
    if (!status) {
        // After the application's own message about it.
        auto why = status.error().message;
        gtk::run_on_main([app, why] { gtk::report_no_shortcuts(*app, why); });
    }
    return status;
}

}
