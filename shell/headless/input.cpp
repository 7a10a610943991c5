// One driver input line, turned into the event it names.

#include "backend.hpp"

namespace zorvik::shell::headless {

namespace {

// Returns the member only when it exists and is a JSON string. A number or null under the key
// gives the fallback: {"window":3} yields "main".
std::string text_member(Json const& object, char const* key, std::string fallback)
{
    auto it = object.find(key);
    if (it != object.end() && it->is_string())
        return it->get<std::string>();
    return fallback;
}

// Answers are written as {"id":ID,"ok":TEXT} or {"id":ID,"err":"..."}. ID is the message's id
// member written out again compactly, or null when the message has none, so the driver can match
// each answer to its line even when a task answers later.
void handle_invoke(App& app, Json const& message)
{
    std::string const id = write_compact_json(message.contains("id") ? message.at("id") : Json());
    std::string const label = text_member(message, "window", "main");
    std::string const command = text_member(message, "invoke", "");
    // On success answer.text is inserted unquoted, so it must already be JSON; the error text is
    // quoted.
    auto sink = [id](InvokeAnswer answer) {
        std::string line = "{\"id\":" + id;
        if (answer.kind == InvokeAnswer::Kind::ok) {
            line += ",\"ok\":" + answer.text;
        } else {
            line += ",\"err\":";
            append_json_string(line, answer.text);
        }
        write_line(line + "}");
    };
    Invoke invoke;
    invoke.command = command;
    // When args is missing the command gets an empty object.
    invoke.body = message.contains("args") ? message.at("args") : Json::object();
    invoke.window_label = label;
    invoke.pending = std::make_shared<PendingAnswer>(command, sink);
    // An unknown window is answered at once through the same pending answer, so the driver still
    // gets a line carrying the id.
    if (!window_by_label(app, label)) {
        reply_invoke(invoke, error_text_reply("no page of window `" + label + "` exists"));
        return;
    }
    dispatch_invoke(&app, std::move(invoke));
}

std::optional<MouseButton> button_of(std::string const& name)
{
    if (name == "left")
        return MouseButton::left;
    if (name == "right")
        return MouseButton::right;
    if (name == "middle")
        return MouseButton::middle;
    return std::nullopt;
}

std::optional<TrayIconEventKind> tray_kind_of(std::string const& name)
{
    if (name == "click")
        return TrayIconEventKind::click;
    if (name == "double-click")
        return TrayIconEventKind::double_click;
    if (name == "enter")
        return TrayIconEventKind::enter;
    if (name == "move")
        return TrayIconEventKind::move;
    if (name == "leave")
        return TrayIconEventKind::leave;
    return std::nullopt;
}

void handle_tray(App& app, Json const& entry)
{
    if (!entry.is_object())
        return;
    // A missing kind or button defaults to a left click; an unknown kind or button drops the line
    // without a message.
    auto kind = tray_kind_of(text_member(entry, "kind", "click"));
    auto button = button_of(text_member(entry, "button", "left"));
    if (!kind || !button)
        return;
    // Any state other than "pressed", including a missing one, counts as released.
    auto const state
        = text_member(entry, "state", "released") == "pressed" ? ButtonState::pressed : ButtonState::released;
    // Copies, since a handler may build another icon meanwhile.
    auto trays = app.backend->trays;
    // Every tray that has an icon handler gets the event, carrying its own id and the position
    // 0,0; trays without a handler are skipped.
    for (auto const& tray : trays) {
        if (!tray.on_tray_icon_event)
            continue;
        tray.on_tray_icon_event(&app, TrayIconEvent{*kind, *button, state, tray.id, 0, 0});
    }
}

// Delivers the click to each tray whose menu lists that id, so two trays sharing an item id both
// hear it; an unknown id reaches none. The trays are copied for the same reason as in handle_tray.
void handle_menu(App& app, std::string const& id)
{
    auto trays = app.backend->trays;
    for (auto const& tray : trays) {
        bool const has_item = std::find(tray.menu_ids.begin(), tray.menu_ids.end(), id) != tray.menu_ids.end();
        if (has_item && tray.on_menu_event)
            tray.on_menu_event(&app, MenuEvent{id});
    }
}

// Ignored unless the text parses, the shortcut was registered through register_shortcut, and a
// "global-shortcut" service with a handler exists. The state defaults to pressed; only "released"
// gives released.
void handle_shortcut(App& app, Json const& message)
{
    auto shortcut = parse_shortcut_text(text_member(message, "shortcut", ""));
    if (!shortcut)
        return;
    auto const& registered = app.backend->shortcuts;
    if (std::find(registered.begin(), registered.end(), *shortcut) == registered.end())
        return;
    Plugin const* service = core::find_plugin(app, "global-shortcut");
    if (!service || !service->shortcut_handler)
        return;
    auto const state
        = text_member(message, "state", "pressed") == "released" ? ShortcutState::released : ShortcutState::pressed;
    service->shortcut_handler(&app, *shortcut, ShortcutEvent{shortcut->id, state});
}

// What the URL-scheme service does with URLs the system opened.
void handle_deep_link(App& app, std::string const& payload)
{
    // Without a deep-link service the URLs are dropped. A failed delivery is only reported on
    // standard error, and the loop goes on.
    if (!core::find_plugin(app, "deep-link"))
        return;
    if (auto status = core::announce_opened_urls(app, payload); !status)
        print_error("deep-link: the opened URLs could not be delivered: " + status.error().message);
}

// hasVisibleWindows is read only when it is a boolean; anything else counts as false.
void handle_reopen(App& app, Json const& entry)
{
    bool visible = false;
    if (entry.is_object() && entry.contains("hasVisibleWindows") && entry.at("hasVisibleWindows").is_boolean())
        visible = entry.at("hasVisibleWindows").get<bool>();
    if (app.backend->run_event_handler)
        app.backend->run_event_handler(&app, RunEvent{RunEventKind::reopen, visible, 0});
}

void handle_app_menu(App& app, std::string const& item)
{
    if (item != "quit")
        return;
    // The standard application menu's quit asks the loop to exit with 0.
    if (app.backend->run_event_handler) {
        app.backend->run_event_handler(&app, RunEvent{RunEventKind::exit_requested, false, 0});
        app.backend->run_event_handler(&app, RunEvent{RunEventKind::exit, false, 0});
    }
    // end_process does not return, so nothing after the quit line is handled.
    end_process(app, 0);
}

// Integral values print without a fraction: 800.0 gives "800", while 800.5 goes through
// format_shortest_double.
std::string number_text(double value)
{
    auto const whole = static_cast<long long>(value);
    if (static_cast<double>(whole) == value)
        return std::to_string(whole);
    return format_shortest_double(value);
}

// Answers with one object per window, in creation order. minWidth and minHeight are null when
// unset; visible and focused come from the window's state, the other fields from its attributes.
void write_windows(App& app)
{
    std::string out = "{\"windows\":[";
    bool first = true;
    for (auto const& window : app.backend->windows) {
        auto const& a = window.attributes;
        if (!first)
            out += ",";
        first = false;
        out += "{\"label\":";
        append_json_string(out, a.label);
        out += ",\"route\":";
        append_json_string(out, a.route);
        out += ",\"title\":";
        append_json_string(out, a.title);
        out += ",\"width\":" + number_text(a.width) + ",\"height\":" + number_text(a.height);
        out += ",\"minWidth\":" + (a.min_width ? number_text(*a.min_width) : std::string("null"));
        out += ",\"minHeight\":" + (a.min_height ? number_text(*a.min_height) : std::string("null"));
        auto flag = [&out](char const* key, bool value) {
            out += std::string(",\"") + key + "\":" + (value ? "true" : "false");
        };
        flag("resizable", a.resizable);
        flag("decorated", a.decorated);
        flag("visible", window.visible);
        flag("focused", window.focused);
        flag("alwaysOnTop", a.always_on_top);
        flag("centered", a.centered);
        out += "}";
    }
    write_line(out + "]}");
}

}

// Lines holding only spaces, tabs and carriage returns are skipped silently; any other line that
// is not a JSON object is reported on stderr. The first matching key wins in the order below, so a
// line carrying both invoke and tray is handled as an invoke.
void handle_input_line(App& app, std::string const& line)
{
    if (line.find_first_not_of(" \t\r") == std::string::npos)
        return;
    auto message = parse_json_text(line);
    if (!message || !message->is_object()) {
        print_error("zorvik-headless: an input line is not a JSON object; skipped");
        return;
    }
    auto const& m = *message;
    if (m.contains("invoke"))
        handle_invoke(app, m);
    else if (m.contains("tray"))
        handle_tray(app, m.at("tray"));
    else if (m.contains("menu"))
        handle_menu(app, text_member(m, "menu", ""));
    else if (m.contains("app_menu"))
        handle_app_menu(app, text_member(m, "app_menu", ""));
    else if (m.contains("shortcut"))
        handle_shortcut(app, m);
    else if (m.contains("deep_link"))
        handle_deep_link(app, text_member(m, "deep_link", ""));
    else if (m.contains("close_requested"))
        request_close(app, text_member(m, "close_requested", ""));
    else if (m.contains("reopen"))
        handle_reopen(app, m.at("reopen"));
    else if (m.contains("windows"))
        write_windows(app);
    else if (m.contains("fetch"))
        write_fetched(app, text_member(m, "fetch", ""));
    else
        print_error("zorvik-headless: an input line names no known event; skipped");
}

}
