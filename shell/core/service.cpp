// The services' own commands: the access check, then the command. See
// service.hpp for what is served here and what backends add.

#include "service.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "app.hpp"

namespace zorvik::shell {

namespace {

// A resource a page holds: the label of the window that owns it, which decides who may close it,
// and the closer that runs once when it is closed or its page is forgotten.
struct Resource {
    std::string window_label;
    std::function<void()> on_close;
};

// What the service commands keep per application: the hooks, the added
// commands, the pages' listeners and resources.
struct ServiceState {
    // Callbacks a backend installs with set_service_hooks; any of them may be empty, and each
    // command that needs an empty one answers with the unavailable error.
    ServiceHooks hooks{};
    // Commands a backend adds. route_service_command looks here before the built-in table, so a
    // key here replaces the built-in answer.
    std::map<std::string, ServiceCommand, std::less<>> commands{};
    std::vector<PageListener> listeners{};
    // Listener ids start at 1 and only count up per application, so an id is not reused while the
    // state lives, even after its listener ends.
    std::uint32_t next_listener_id{1};
    std::vector<PageListenHook> listen_hooks{};
    std::map<std::uint32_t, Resource> resources{};
    // Resource ids follow the same rule as listener ids: from 1 upward per application, shared by
    // every page of it.
    std::uint32_t next_resource_id{1};
};

// Applications live until the process ends, so their state does too. The
// lock only guards the map and the records; commands run on the main thread.
std::mutex g_states_mutex;
// Keyed by application; operator[] in state_of makes an empty state the first time an application
// is seen.
std::map<AppHandle, ServiceState> g_states;

// The lock is held only while the entry is found or made. The returned reference stays valid after
// unlocking because std::map never moves its nodes when others are inserted.
ServiceState& state_of(AppHandle app)
{
    std::lock_guard lock(g_states_mutex);
    return g_states[app];
}

// Serializes the value as compact JSON text and sends it as the invoke's reply.
void answer_json(Invoke& invoke, Json const& value) { reply_invoke(invoke, json_reply(write_compact_json(value))); }

// A success is sent as a JSON reply; a failure is sent as an error reply carrying only the error's
// message.
void answer_result(Invoke& invoke, Result<Json> const& result)
{
    if (result)
        answer_json(invoke, *result);
    else
        reply_invoke(invoke, error_text_reply(result.error().message));
}

// Gives nullptr when there are no arguments, they are not an object, the key is absent, or its
// value is JSON null, so every caller treats null like absence. The pointer points into the
// invoke's own arguments.
Json const* arg(Invoke const& invoke, std::string_view key)
{
    auto const* args = invoke_args(invoke);
    if (!args || !args->is_object())
        return nullptr;
    auto it = args->find(key);
    return it == args->end() || it->is_null() ? nullptr : &*it;
}

// An optional text argument: absent or null gives nothing, another kind an error.
Result<std::optional<std::string>> optional_string_arg(Invoke const& invoke, std::string_view key)
{
    Json const* value = arg(invoke, key);
    if (!value)
        return std::optional<std::string>{};
    // A number, array or object here is an error naming the key and the command, not a silent
    // fallback to absence.
    if (!value->is_string())
        return make_error(invalid_args_prefix(key, invoke.command) + invalid_type_text(*value, "a string"));
    return std::optional<std::string>{value->get<std::string>()};
}

// Accepts an unsigned or signed JSON integer in 0..UINT32_MAX. For example 7 gives 7, while -1,
// 4294967296, 1.5 and "7" all give the type error. Absent or null gives the missing-key error.
Result<std::uint32_t> id_arg(Invoke const& invoke, std::string_view key)
{
    Json const* value = arg(invoke, key);
    if (!value)
        return make_error(invalid_args_prefix(key, invoke.command) + "command " + invoke.command
            + " missing required key " + std::string(key));
    bool fits = value->is_number_unsigned() ? value->get<std::uint64_t>() <= UINT32_MAX
        : value->is_number_integer() ? value->get<std::int64_t>() >= 0 && value->get<std::int64_t>() <= UINT32_MAX
                                     : false;
    if (!fits)
        return make_error(invalid_args_prefix(key, invoke.command) + invalid_type_text(*value, "a u32"));
    // Both accepted kinds have already been range-checked, so reading as int64 and narrowing keeps
    // the value exactly.
    return static_cast<std::uint32_t>(value->get<std::int64_t>());
}

// The window a query is about: the "label" argument, or the caller's own.
Result<std::string> target_label(Invoke const& invoke)
{
    // A label of the wrong type is reported as an error; only absent or null falls back to the
    // caller's window.
    auto label = optional_string_arg(invoke, "label");
    if (!label)
        return label.error();
    return label->value_or(invoke.window_label);
}

// Positions are sent as {"x", "y"} and sizes as {"width", "height"}; monitor_json and the window
// queries reuse these shapes.
Json position_json(PhysicalPosition const& p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json size_json(PhysicalSize const& s) { return Json{{"width", s.width}, {"height", s.height}}; }

Json monitor_json(MonitorFacts const& m)
{
    // A monitor without a name is sent with "name": null. Its work area nests its own position and
    // size objects.
    return Json{{"name", m.name ? Json(*m.name) : Json(nullptr)}, {"position", position_json(m.position)},
        {"size", size_json(m.size)},
        {"workArea", Json{{"position", position_json(m.work_area_position)}, {"size", size_json(m.work_area_size)}}},
        {"scaleFactor", m.scale_factor}};
}

using SyncCommand = std::function<Result<Json>(Invoke const&, ServiceState&)>;

// Wraps a synchronous command. On each call it fetches the application's state anew, so hooks set
// after the table was built are still seen, and it replies before returning.
ServiceCommand sync(SyncCommand command)
{
    return
        [command = std::move(command)](Invoke invoke) { answer_result(invoke, command(invoke, state_of(invoke.app))); };
}

// The answer for a command whose backend hook is not installed.
Error unavailable(Invoke const& invoke) { return make_error(unavailable_text(invoke.command)); }

// A window query answered from the facts of the target window.
ServiceCommand window_query(std::function<Json(WindowFacts const&)> pick)
{
    // The hook is checked before the label, so a missing window_facts hook gives the unavailable
    // error even when the label argument is malformed.
    return sync([pick = std::move(pick)](Invoke const& invoke, ServiceState& state) -> Result<Json> {
        if (!state.hooks.window_facts)
            return unavailable(invoke);
        auto label = target_label(invoke);
        if (!label)
            return label.error();
        auto facts = state.hooks.window_facts(invoke.app, *label);
        if (!facts)
            return facts.error();
        return pick(*facts);
    });
}

// --- event ----------------------------------------------------------------

// How many listeners one page may hold at once. Every view of a page listens
// for a handful of events; a page that asks for more is looping, and each
// listener costs the program memory for as long as the page lives.
constexpr std::size_t k_listeners_per_page = 1000;

// A page may send the events that pages tell each other, never one that only
// the program sends: every window would take it as the program's word.
Status check_page_may_send(Invoke const& invoke, std::string_view event)
{
    // Native events are refused before the name is checked, so a program-only name gives this
    // error and not a name-format error.
    if (core::is_native_event(*invoke.app, event))
        return make_error("a page may not send the event `" + std::string(event) + "`: only the program sends it");
    return check_event_name(event);
}

// Checks the event name, enforces the per-page cap, then records the listener and runs the listen
// hooks, returning the new id. With k_listeners_per_page at 1000, a page already holding 1000 gets
// the error and no id is used up.
Result<Json> event_listen(Invoke const& invoke, ServiceState& state)
{
    auto event = take_string_arg(invoke, "event");
    if (!event)
        return event.error();
    if (auto valid = check_event_name(*event); !valid)
        return valid.error();
    // Counts only the caller's window, but scans every listener of the application.
    auto const held = std::count_if(state.listeners.begin(), state.listeners.end(),
        [&](PageListener const& listener) { return listener.window_label == invoke.window_label; });
    if (static_cast<std::size_t>(held) >= k_listeners_per_page)
        return make_error("a page may listen for events at most " + std::to_string(k_listeners_per_page)
            + " times at once; end a listener first");
    // The id counter is per application, so one page's ids are not consecutive when other pages
    // also listen.
    std::uint32_t id = state.next_listener_id++;
    PageListener listener{id, *event, invoke.window_label};
    state.listeners.push_back(listener);
    // A copy, since a hook may add another.
    auto hooks = state.listen_hooks;
    // The listener is already recorded, so a hook that calls page_listens for this page and event
    // sees it.
    for (auto const& hook : hooks)
        hook(listener);
    return Json(id);
}

Result<Json> event_unlisten(Invoke const& invoke, ServiceState& state)
{
    // The event name is not validated here; it only has to match the recorded listener's event.
    auto event = take_string_arg(invoke, "event");
    if (!event)
        return event.error();
    auto id = id_arg(invoke, "eventId");
    if (!id)
        return id.error();
    // A page may only end its own listeners; ending one twice is harmless.
    std::erase_if(state.listeners, [&](PageListener const& listener) {
        // All three fields must match. Each listen gets a distinct id, so at most one listener is
        // removed.
        return listener.id == *id && listener.event == *event && listener.window_label == invoke.window_label;
    });
    return Json(nullptr);
}

std::string payload_text(Invoke const& invoke)
{
    Json const* payload = arg(invoke, "payload");
    // An absent or null payload becomes the text "null", so receivers always get valid JSON.
    return payload ? write_compact_json(*payload) : "null";
}

// Sends to every window through emit_to_all after the same send check that emit_to uses.
Result<Json> event_emit(Invoke const& invoke, ServiceState&)
{
    auto event = take_string_arg(invoke, "event");
    if (!event)
        return event.error();
    if (auto allowed = check_page_may_send(invoke, *event); !allowed)
        return allowed.error();
    if (auto sent = emit_to_all(invoke.app, *event, payload_text(invoke)); !sent)
        return sent.error();
    return Json(nullptr);
}

// The target of emit_to: a label, or {"kind": …, "label": …} where the kind
// "Any" means every window.
Result<std::optional<std::string>> emit_target(Invoke const& invoke)
{
    // A string gives that label. An object whose kind is "Any" gives no label, meaning every
    // window. An object with any other kind string and a string label gives that label. For
    // example {"kind": "Any"} gives none, while an object with a different kind and no label is a
    // type error.
    Json const* target = arg(invoke, "target");
    if (!target)
        return make_error(invalid_args_prefix("target", invoke.command) + "command " + invoke.command
            + " missing required key target");
    if (target->is_string())
        return std::optional<std::string>{target->get<std::string>()};
    if (target->is_object() && target->contains("kind") && target->at("kind").is_string()) {
        std::string kind = target->at("kind").get<std::string>();
        if (kind == "Any")
            return std::optional<std::string>{};
        if (target->contains("label") && target->at("label").is_string())
            return std::optional<std::string>{target->at("label").get<std::string>()};
    }
    return make_error(invalid_args_prefix("target", invoke.command) + invalid_type_text(*target, "an event target"));
}

// The target is parsed before the event, so a bad target is reported even when the event is also
// bad.
Result<Json> event_emit_to(Invoke const& invoke, ServiceState& state)
{
    auto target = emit_target(invoke);
    if (!target)
        return target.error();
    auto event = take_string_arg(invoke, "event");
    if (!event)
        return event.error();
    if (auto allowed = check_page_may_send(invoke, *event); !allowed)
        return allowed.error();
    // Sending to every window takes the same path as emit and does not need the deliver_to_page
    // hook.
    if (!target->has_value()) {
        if (auto sent = emit_to_all(invoke.app, *event, payload_text(invoke)); !sent)
            return sent.error();
        return Json(nullptr);
    }
    if (!state.hooks.deliver_to_page)
        return unavailable(invoke);
    // Each delivery takes a fresh id from the application's event counter, paired with the payload
    // text.
    Event message{*event, invoke.app->events.next_event_id(), payload_text(invoke)};
    if (auto sent = state.hooks.deliver_to_page(invoke.app, **target, message); !sent)
        return sent.error();
    return Json(nullptr);
}

// --- resources ------------------------------------------------------------

// The resource the "rid" argument names, held by the calling page. Another
// page's resource is as unknown to this page as one that never existed.
Result<std::map<std::uint32_t, Resource>::iterator> page_resource(Invoke const& invoke, ServiceState& state)
{
    // A missing or out-of-range rid fails here with an argument error, before the lookup.
    auto rid = id_arg(invoke, "rid");
    if (!rid)
        return rid.error();
    auto found = state.resources.find(*rid);
    // A rid owned by another window gets the same text as an unknown rid, so a page cannot probe
    // which ids exist.
    if (found == state.resources.end() || found->second.window_label != invoke.window_label)
        return make_error(invalid_resource_text(*rid));
    return found;
}

// Whether the grant's global scope of the service admits the value.
bool global_scope_admits(Invoke const& invoke, std::string_view service, std::string_view field, std::string_view value)
{
    // Without a grant nothing is admitted, so opener, fs and http all refuse.
    auto const* grant = invoke.app->context.grant.get();
    return grant && scope_allows(global_scope(*grant, service), field, value);
}

// Looks up the caller's own resource, detaches its closer, erases the entry, and only then runs
// the closer.
Result<Json> resources_close(Invoke const& invoke, ServiceState& state)
{
    auto resource = page_resource(invoke, state);
    if (!resource)
        return resource.error();
    auto found = *resource;
    // The entry is erased before the closer runs, so a closer that touches the resource map does
    // not meet its own entry. Closing the same rid again gets the invalid-resource error.
    auto on_close = std::move(found->second.on_close);
    state.resources.erase(found);
    if (on_close)
        on_close();
    return Json(nullptr);
}

// --- opener ---------------------------------------------------------------

void opener_open_url(Invoke invoke)
{
    // Not wrapped in sync, because the reply is sent later from a worker. Each early failure
    // replies at once and returns. The checks run in order: url, then "with", then scope, then
    // hook.
    auto url = take_string_arg(invoke, "url");
    if (!url) {
        reply_invoke(invoke, error_text_reply(url.error().message));
        return;
    }
    // Choosing the program would let a page start any program by name.
    if (arg(invoke, "with")) {
        reply_invoke(invoke, error_text_reply("opening with a chosen program is not available on this platform"));
        return;
    }
    if (!global_scope_admits(invoke, "opener", "url", *url)) {
        reply_invoke(invoke, error_text_reply("Not allowed to open url " + *url));
        return;
    }
    // The hook is copied out now, so the worker never reads the shared state.
    auto open_url = state_of(invoke.app).hooks.open_url;
    if (!open_url) {
        reply_invoke(invoke, error_text_reply(unavailable_text(invoke.command)));
        return;
    }
    AppHandle app = invoke.app;
    // The system opener waits for the program it starts, so it runs on a worker.
    spawn_task(app, [invoke = std::move(invoke), url = std::move(*url), open_url = std::move(open_url)]() mutable {
        auto opened = open_url(invoke.app, url);
        reply_invoke(invoke, opened ? null_reply() : error_text_reply(opened.error().message));
    });
}

// --- fs and http: scopes that admit nothing --------------------------------

Result<Json> fs_path_command(Invoke const& invoke, ServiceState&)
{
    // The scope is checked first, so a forbidden path gets "forbidden path" while an admitted one
    // still gets the unavailable error.
    auto path = take_string_arg(invoke, "path");
    if (!path)
        return path.error();
    if (!global_scope_admits(invoke, "fs", "path", *path))
        return make_error("forbidden path: " + *path);
    return unavailable(invoke);
}

// An invalid or foreign rid gets the resource error. A valid rid still gets the unavailable error.
Result<Json> by_resource(Invoke const& invoke, ServiceState& state)
{
    if (auto resource = page_resource(invoke, state); !resource)
        return resource.error();
    return unavailable(invoke);
}

Result<Json> http_fetch(Invoke const& invoke, ServiceState&)
{
    Json const* config = arg(invoke, "clientConfig");
    // The URL is read from clientConfig.url. A missing config, a non-object config or a non-string
    // url all get the missing-key error.
    Json const* url = config && config->is_object() && config->contains("url") ? &config->at("url") : nullptr;
    if (!url || !url->is_string())
        return make_error(invalid_args_prefix("clientConfig", invoke.command) + "command " + invoke.command
            + " missing required key url");
    if (!global_scope_admits(invoke, "http", "url", url->get<std::string>()))
        return make_error("url not allowed on the configured scope: " + url->get<std::string>());
    return unavailable(invoke);
}

// --- the table --------------------------------------------------------------

std::map<std::string, ServiceCommand, std::less<>> const& built_in_commands()
{
    // The table is built once, on the first call, as a function-local static. Every later call
    // returns that same map.
    static auto const table = [] {
        std::map<std::string, ServiceCommand, std::less<>> t;
        // Takes a pointer to a string member of AppContext and reads it at call time, so the
        // answer reflects the context when it is asked.
        auto context_text = [](std::string AppContext::*field) {
            return sync([field](Invoke const& invoke, ServiceState&) -> Result<Json> {
                return Json(invoke.app->context.*field);
            });
        };
        t["plugin:app|name"] = context_text(&AppContext::product_name);
        t["plugin:app|version"] = context_text(&AppContext::version);
        t["plugin:app|identifier"] = context_text(&AppContext::identifier);
        // The shell is built with the program, so its version is the program's.
        t["plugin:app|shell_version"] = context_text(&AppContext::version);
        // A program started from a build or an unpacked archive has no bundle type.
        t["plugin:app|bundle_type"] = sync([](Invoke const&, ServiceState&) -> Result<Json> { return Json(nullptr); });

        t["plugin:event|listen"] = sync(event_listen);
        t["plugin:event|unlisten"] = sync(event_unlisten);
        t["plugin:event|emit"] = sync(event_emit);
        t["plugin:event|emit_to"] = sync(event_emit_to);
        t["plugin:resources|close"] = sync(resources_close);
        t["plugin:opener|open_url"] = opener_open_url;

        t["plugin:window|title"] = window_query([](WindowFacts const& w) { return Json(w.title); });
        t["plugin:window|is_visible"] = window_query([](WindowFacts const& w) { return Json(w.visible); });
        t["plugin:window|is_focused"] = window_query([](WindowFacts const& w) { return Json(w.focused); });
        t["plugin:window|is_maximized"] = window_query([](WindowFacts const& w) { return Json(w.maximized); });
        t["plugin:window|is_minimized"] = window_query([](WindowFacts const& w) { return Json(w.minimized); });
        t["plugin:window|is_fullscreen"] = window_query([](WindowFacts const& w) { return Json(w.fullscreen); });
        t["plugin:window|is_resizable"] = window_query([](WindowFacts const& w) { return Json(w.resizable); });
        t["plugin:window|is_decorated"] = window_query([](WindowFacts const& w) { return Json(w.decorated); });
        t["plugin:window|is_always_on_top"] = window_query([](WindowFacts const& w) { return Json(w.always_on_top); });
        t["plugin:window|is_closable"] = window_query([](WindowFacts const& w) { return Json(w.closable); });
        t["plugin:window|is_maximizable"] = window_query([](WindowFacts const& w) { return Json(w.maximizable); });
        t["plugin:window|is_minimizable"] = window_query([](WindowFacts const& w) { return Json(w.minimizable); });
        t["plugin:window|is_enabled"] = window_query([](WindowFacts const& w) { return Json(w.enabled); });
        t["plugin:window|inner_position"]
            = window_query([](WindowFacts const& w) { return position_json(w.inner_position); });
        t["plugin:window|outer_position"]
            = window_query([](WindowFacts const& w) { return position_json(w.outer_position); });
        t["plugin:window|inner_size"] = window_query([](WindowFacts const& w) { return size_json(w.inner_size); });
        t["plugin:window|outer_size"] = window_query([](WindowFacts const& w) { return size_json(w.outer_size); });
        t["plugin:window|scale_factor"] = window_query([](WindowFacts const& w) { return Json(w.scale_factor); });
        t["plugin:window|theme"]
            = window_query([](WindowFacts const& w) { return w.theme ? Json(*w.theme) : Json(nullptr); });
        // Each window shows one page in one webview that fills it.
        t["plugin:webview|webview_position"] = window_query([](WindowFacts const&) { return position_json({}); });
        // The webview's size is reported as the window's inner size, matching the zero position
        // above.
        t["plugin:webview|webview_size"] = window_query([](WindowFacts const& w) { return size_json(w.inner_size); });

        // For webviews, each entry names the window label as both the webview's label and its
        // window's label, one webview per window.
        auto all_labels = [](bool webviews) {
            return sync([webviews](Invoke const& invoke, ServiceState& state) -> Result<Json> {
                if (!state.hooks.window_labels)
                    return unavailable(invoke);
                Json out = Json::array();
                for (auto const& label : state.hooks.window_labels(invoke.app))
                    out.push_back(webviews ? Json{{"label", label}, {"windowLabel", label}} : Json(label));
                return out;
            });
        };
        t["plugin:window|get_all_windows"] = all_labels(false);
        t["plugin:webview|get_all_webviews"] = all_labels(true);

        // The hook's error is passed through. Otherwise every monitor it lists is sent in its
        // order.
        t["plugin:window|available_monitors"] = sync([](Invoke const& invoke, ServiceState& state) -> Result<Json> {
            if (!state.hooks.monitors)
                return unavailable(invoke);
            auto monitors = state.hooks.monitors(invoke.app);
            if (!monitors)
                return monitors.error();
            Json out = Json::array();
            for (auto const& monitor : *monitors)
                out.push_back(monitor_json(monitor));
            return out;
        });
        t["plugin:window|primary_monitor"] = sync([](Invoke const& invoke, ServiceState& state) -> Result<Json> {
            if (!state.hooks.monitors)
                return unavailable(invoke);
            auto monitors = state.hooks.monitors(invoke.app);
            if (!monitors)
                return monitors.error();
            // The first monitor in the hook's list is reported as primary; an empty list gives
            // null.
            return monitors->empty() ? Json(nullptr) : monitor_json(monitors->front());
        });
        t["plugin:window|current_monitor"] = sync([](Invoke const& invoke, ServiceState& state) -> Result<Json> {
            if (!state.hooks.current_monitor)
                return unavailable(invoke);
            auto label = target_label(invoke);
            if (!label)
                return label.error();
            auto monitor = state.hooks.current_monitor(invoke.app, *label);
            if (!monitor)
                return monitor.error();
            // The hook may find no monitor for the window, and that case is sent as null rather
            // than an error.
            return *monitor ? monitor_json(**monitor) : Json(nullptr);
        });
        t["plugin:window|cursor_position"] = sync([](Invoke const& invoke, ServiceState& state) -> Result<Json> {
            if (!state.hooks.cursor_position)
                return unavailable(invoke);
            auto position = state.hooks.cursor_position(invoke.app);
            if (!position)
                return position.error();
            return position_json(*position);
        });

        // Takes a pointer to a hook member, so one wrapper serves both toggles: target label, call
        // the hook, reply null.
        auto toggle = [](std::function<Status(AppHandle, std::string_view)> ServiceHooks::*hook) {
            return sync([hook](Invoke const& invoke, ServiceState& state) -> Result<Json> {
                if (!(state.hooks.*hook))
                    return unavailable(invoke);
                auto label = target_label(invoke);
                if (!label)
                    return label.error();
                if (auto done = (state.hooks.*hook)(invoke.app, *label); !done)
                    return done.error();
                return Json(nullptr);
            });
        };
        t["plugin:window|internal_toggle_maximize"] = toggle(&ServiceHooks::toggle_maximize);
        t["plugin:webview|internal_toggle_devtools"] = toggle(&ServiceHooks::toggle_devtools);

        // All six fs commands share one handler, keyed as "plugin:fs|" followed by the name.
        for (auto command : {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines"})
            t[std::string("plugin:fs|") + command] = sync(fs_path_command);
        t["plugin:fs|read_text_file_lines_next"] = sync(by_resource);
        t["plugin:http|fetch"] = sync(http_fetch);
        for (auto command : {"fetch_cancel", "fetch_read_body", "fetch_send"})
            t[std::string("plugin:http|") + command] = sync(by_resource);
        return t;
    }();
    return table;
}

}

// Used both when a granted command has no handler at all and when its hook is missing.
std::string unavailable_text(std::string_view name)
{
    return "Command " + std::string(name) + " is granted but not available on this platform";
}

std::string invalid_resource_text(std::uint64_t rid) { return "resource id " + std::to_string(rid) + " is not valid"; }

// Replaces the whole hook set at once; hooks left out of the new set become empty.
void set_service_hooks(AppHandle app, ServiceHooks hooks) { state_of(app).hooks = std::move(hooks); }

// Adding the same key again replaces the earlier command.
void add_service_command(AppHandle app, std::string key, ServiceCommand command)
{
    state_of(app).commands[std::move(key)] = std::move(command);
}

// Returns a copy, so the caller can iterate it while listeners change.
std::vector<PageListener> page_listeners(AppHandle app) { return state_of(app).listeners; }

bool page_listens(AppHandle app, std::string_view window_label, std::string_view event)
{
    // Matches on window and event only; any number of matching listeners gives true.
    auto const& listeners = state_of(app).listeners;
    return std::any_of(listeners.begin(), listeners.end(),
        [&](PageListener const& listener) { return listener.window_label == window_label && listener.event == event; });
}

void add_page_listen_hook(AppHandle app, PageListenHook hook) { state_of(app).listen_hooks.push_back(std::move(hook)); }

// The id comes from the per-application counter. The owner label recorded here is what
// page_resource and holds_resource check.
std::uint32_t add_resource(AppHandle app, std::string window_label, std::function<void()> on_close)
{
    auto& state = state_of(app);
    std::uint32_t rid = state.next_resource_id++;
    state.resources.emplace(rid, Resource{std::move(window_label), std::move(on_close)});
    return rid;
}

bool holds_resource(AppHandle app, std::string_view window_label, std::uint32_t rid)
{
    auto const& resources = state_of(app).resources;
    auto found = resources.find(rid);
    return found != resources.end() && found->second.window_label == window_label;
}

// Drops the page's listeners, then removes its resources, collecting their closers, and runs the
// closers only after every erase is done. This way a closer that changes the resource map cannot
// break the loop's iterator.
void forget_page(AppHandle app, std::string_view window_label)
{
    auto& state = state_of(app);
    std::erase_if(state.listeners, [&](PageListener const& listener) { return listener.window_label == window_label; });
    std::vector<std::function<void()>> closers;
    for (auto it = state.resources.begin(); it != state.resources.end();) {
        if (it->second.window_label == window_label) {
            closers.push_back(std::move(it->second.on_close));
            it = state.resources.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& close : closers) {
        if (close)
            close();
    }
}

namespace core {

// Resolves the page's origin, checks access, then tries the backend's commands, then the built-in
// table. Anything else gets the unavailable error.
void route_service_command(AppHandle app, Invoke invoke)
{
    auto& state = state_of(app);
    // Without a page_origin hook every page counts as local for the access check.
    PageOrigin origin = state.hooks.page_origin ? state.hooks.page_origin(app, invoke.window_label) : PageOrigin::local;
    auto const* grant = app->context.grant.get();
    // With no grant every command is refused with the access error.
    if (!grant || !check_access(*grant, invoke.command, Caller{invoke.window_label, origin})) {
        reply_invoke(invoke, error_text_reply(access_error_text(invoke.command)));
        return;
    }
    // A backend's own command wins over the built-in answer for the same key.
    if (auto added = state.commands.find(invoke.command); added != state.commands.end()) {
        // The command is copied out before it runs, so a command that replaces its own key with
        // add_service_command does not destroy the function that is running.
        auto command = added->second;
        command(std::move(invoke));
        return;
    }
    auto const& built_in = built_in_commands();
    if (auto found = built_in.find(invoke.command); found != built_in.end()) {
        found->second(std::move(invoke));
        return;
    }
    reply_invoke(invoke, error_text_reply(unavailable_text(invoke.command)));
}

}

}
