// The system services of the headless backend: each writes what it would
// have asked of the system as one line and succeeds, unless told to fail.

#include "backend.hpp"

namespace zorvik::shell {

namespace {

// Wraps JSON that is already written under one key: ("opened", "\"x\"") gives {"opened":"x"}.
std::string object_line(char const* key, std::string const& value_json)
{
    std::string line = "{";
    append_json_string(line, key);
    line += ":" + value_json + "}";
    return line;
}

}

// The fault check comes first, keyed by the shortcut's text. A shortcut equal to one already
// registered is refused, so each appears at most once in the list that handle_shortcut searches.
Status register_shortcut(AppHandle app, Shortcut const& shortcut)
{
    auto const text = shortcut_to_text(shortcut);
    if (auto fault = core::injected_fault("register_shortcut", text))
        return *fault;
    for (auto const& known : app->backend->shortcuts)
        if (known == shortcut)
            return make_error("the shortcut " + text + " is already registered");
    app->backend->shortcuts.push_back(shortcut);
    return {};
}

// A tray without an image is an error. The tray keeps only its menu items' ids, which handle_menu
// matches clicks against, and the builder's id is used and returned as given.
Result<std::string> build_tray(AppHandle app, TrayBuilder builder)
{
    if (auto fault = core::injected_fault("build_tray", builder.id))
        return *fault;
    if (!builder.icon)
        return make_error("a menu-bar icon needs an image");
    HeadlessTray tray;
    tray.id = builder.id;
    tray.icon_as_template = builder.icon_as_template;
    if (builder.menu)
        for (auto const& item : builder.menu->items)
            tray.menu_ids.push_back(item.id);
    tray.on_tray_icon_event = std::move(builder.on_tray_icon_event);
    tray.on_menu_event = std::move(builder.on_menu_event);
    app->backend->trays.push_back(std::move(tray));
    return builder.id;
}

// Writes the text as {"opened":"..."} and succeeds; nothing is opened.
Status open_with_system(AppHandle, std::string const& text)
{
    if (auto fault = core::injected_fault("open_with_system", text))
        return *fault;
    std::string value;
    append_json_string(value, text);
    headless::write_line(object_line("opened", value));
    return {};
}

// The headless backend keeps no opened URLs.
void forget_opened_urls(AppHandle) { }

Status show_system_notification(AppHandle, Notification const& notification)
{
    if (auto fault = core::injected_fault("show_system_notification"))
        return *fault;
    std::string text = "{\"title\":";
    append_json_string(text, notification.title);
    text += ",\"body\":";
    append_json_string(text, notification.body);
    text += "}";
    headless::write_line(object_line("notified", text));
    return {};
}

namespace {

// Shared by enable and disable. The fault is looked up under the caller's operation name, the
// autostart service must be registered, and its autostart_args are listed in the line, as in
// {"autostart":{"enabled":true,"args":["--x"]}}.
Status switch_launch_at_login(AppHandle app, bool enabled, char const* operation)
{
    if (auto fault = core::injected_fault(operation))
        return *fault;
    Plugin const* autostart = core::find_plugin(*app, "autostart");
    if (!autostart)
        return make_error("the autostart service is not registered");
    Json args = Json::array();
    for (auto const& arg : autostart->autostart_args)
        args.push_back(arg);
    std::string text
        = std::string("{\"enabled\":") + (enabled ? "true" : "false") + ",\"args\":" + write_compact_json(args) + "}";
    headless::write_line(object_line("autostart", text));
    return {};
}

}

Status enable_launch_at_login(AppHandle app) { return switch_launch_at_login(app, true, "enable_launch_at_login"); }
Status disable_launch_at_login(AppHandle app) { return switch_launch_at_login(app, false, "disable_launch_at_login"); }

}
