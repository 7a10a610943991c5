// The backend-free operations of the shell API: the builder, the services,
// the managed state, events, menus and the pieces of the menu-bar icon that
// need no toolkit.

#include <cxxabi.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app.hpp"

namespace zorvik::shell {

AppBuilder new_app_builder() { return AppBuilder{}; }

void add_plugin(AppBuilder& builder, Plugin plugin) { builder.plugins.push_back(std::move(plugin)); }

namespace {

// Turns a mangled type name into a readable one with the C++ ABI demangler, keeping the raw name
// when the status is nonzero or no text comes back. The demangler's buffer comes from malloc, so
// it is released with free.
std::string demangled(char const* name)
{
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && text ? text : name;
    std::free(text);
    return out;
}

Plugin named_plugin(char const* name)
{
    Plugin plugin;
    plugin.name = name;
    return plugin;
}

}

// Each type may be managed once. A second registration of the same type_index is found by a linear
// scan, prints the demangled name and ends the process at once with EXIT_FAILURE. std::_Exit
// flushes no stdio streams, which is why the message goes through print_error's direct write.
void manage_state_erased(AppBuilder& builder, std::type_index type, std::shared_ptr<void> value, char const* type_name)
{
    for (auto const& [known, _] : builder.managed) {
        if (known == type) {
            print_error("state for type '" + demangled(type_name) + "' is already being managed");
            std::_Exit(EXIT_FAILURE);
        }
    }
    builder.managed.emplace_back(type, std::move(value));
}

void set_invoke_handler(AppBuilder& builder, InvokeHandler handler) { builder.invoke_handler = std::move(handler); }
void set_setup_hook(AppBuilder& builder, std::function<Status(AppHandle)> hook)
{
    builder.setup_hook = std::move(hook);
}
void add_window_event_listener(AppBuilder& builder, WindowEventListener listener)
{
    builder.window_event_listeners.push_back(std::move(listener));
}

// Names are appended as given and duplicates are kept; is_native_event only asks whether a name is
// present.
void keep_events_native(AppBuilder& builder, std::vector<std::string> names)
{
    for (auto& name : names)
        builder.native_events.push_back(std::move(name));
}

Plugin opener_plugin() { return named_plugin("opener"); }
Plugin shell_plugin() { return named_plugin("shell"); }
Plugin notification_plugin() { return named_plugin("notification"); }
Plugin global_shortcut_plugin(ShortcutHandler handler, std::vector<ShortcutName> names)
{
    Plugin plugin = named_plugin("global-shortcut");
    plugin.shortcut_handler = std::move(handler);
    plugin.shortcut_names = std::move(names);
    return plugin;
}
Plugin store_plugin() { return named_plugin("store"); }
Plugin autostart_plugin(AutostartMode mode, std::vector<std::string> args)
{
    Plugin plugin = named_plugin("autostart");
    plugin.autostart_mode = mode;
    plugin.autostart_args = std::move(args);
    return plugin;
}
Plugin fs_plugin() { return named_plugin("fs"); }
Plugin http_plugin() { return named_plugin("http"); }
Plugin deep_link_plugin(PrivateUrlRule private_url)
{
    Plugin plugin = named_plugin("deep-link");
    plugin.private_url = std::move(private_url);
    return plugin;
}
Plugin updater_plugin() { return named_plugin("updater"); }

namespace detail {
// The shared value stored for exactly this type, or nullptr for a null handle or a type never
// managed; the caller shares ownership with the App.
std::shared_ptr<void> managed_state(AppHandle app, std::type_index type)
{
    if (!app)
        return nullptr;
    for (auto const& [known, value] : app->managed)
        if (known == type)
            return value;
    return nullptr;
}
}

namespace core {

App* make_app(AppBuilder builder, AppContext context)
{
    auto* app = new App();
    app->plugins = std::move(builder.plugins);
    app->managed = std::move(builder.managed);
    app->invoke_handler = std::move(builder.invoke_handler);
    app->setup_hook = std::move(builder.setup_hook);
    app->window_event_listeners = std::move(builder.window_event_listeners);
    // The URL-scheme service's announcement: a page that sent it would reach
    // the application's own listener with URLs of its choosing.
    app->native_events = {"deep-link://new-url"};
    for (auto& name : builder.native_events)
        app->native_events.push_back(std::move(name));
    app->context = std::move(context);
    return app;
}

bool is_native_event(App const& app, std::string_view name)
{
    return std::find(app.native_events.begin(), app.native_events.end(), name) != app.native_events.end();
}

// The first plugin with the name wins; the pointer refers into app.plugins and lasts only while
// that vector is not changed.
Plugin const* find_plugin(App const& app, std::string_view name)
{
    for (auto const& plugin : app.plugins)
        if (plugin.name == name)
            return &plugin;
    return nullptr;
}

}

WindowBuilder new_window_builder(std::string label, std::string route)
{
    WindowBuilder builder;
    builder.attributes.label = std::move(label);
    builder.attributes.route = std::move(route);
    return builder;
}

void set_window_title(WindowBuilder& builder, std::string title) { builder.attributes.title = std::move(title); }

Status check_event_name(std::string_view name)
{
    bool valid = !name.empty();
    for (char c : name) {
        bool const allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '/' || c == ':' || c == '_';
        valid = valid && allowed;
    }
    if (!valid)
        return make_error("invalid event name `" + std::string(name) + "`");
    return {};
}

// Gives the EventBus listener id (ids start at 1) or the name error; nothing is registered for an
// invalid name.
Result<std::uint32_t> listen_event(AppHandle app, std::string name, EventHandler handler)
{
    if (auto status = check_event_name(name); !status)
        return status.error();
    return app->events.listen(std::move(name), std::move(handler));
}

// An id that is not registered is ignored.
void unlisten_event(AppHandle app, std::uint32_t listener_id) { app->events.unlisten(listener_id); }

Status emit_to_all(AppHandle app, std::string_view name, std::string payload_json)
{
    return core::emit_event(app, name, std::move(payload_json), core::ToPages::same);
}

namespace core {

// The name check and the injected fault for "emit_to_all" (with the event name as argument) come
// before an id is taken, so a rejected event uses no id. Pages hear the event first; if that
// delivery fails, the error is returned and native listeners never hear it. With no
// deliver_to_pages, or with ToPages::none, only native listeners are called. With ToPages::other
// the pages get the same name and id but page_payload, while native listeners always get
// payload_json.
Status emit_event(
    AppHandle app, std::string_view name, std::string payload_json, ToPages to_pages, std::string page_payload)
{
    if (auto status = check_event_name(name); !status)
        return status;
    if (auto fault = core::injected_fault("emit_to_all", name))
        return *fault;
    Event event{std::string(name), app->events.next_event_id(), std::move(payload_json)};
    if (app->deliver_to_pages && to_pages != ToPages::none) {
        auto reached = to_pages == ToPages::same
            ? app->deliver_to_pages(event)
            : app->deliver_to_pages(Event{event.name, event.id, std::move(page_payload)});
        if (!reached)
            return reached.error();
    }
    app->events.emit_native(event);
    return {};
}

}

// The app handle is unused. The fault is keyed by the item id: the entry "new_menu_item:quit"
// fails only the item with id "quit".
Result<MenuItem> new_menu_item(
    AppHandle, std::string id, std::string text, bool enabled, std::optional<std::string> accelerator)
{
    if (auto fault = core::injected_fault("new_menu_item", id))
        return *fault;
    return MenuItem{std::move(id), std::move(text), enabled, std::move(accelerator)};
}

Result<Menu> new_menu(AppHandle, std::vector<MenuItem> items)
{
    if (auto fault = core::injected_fault("new_menu"))
        return *fault;
    return Menu{std::move(items)};
}

// next_tray_id is atomic, so concurrent builders get distinct ids: the first tray gets "1", the
// next "2".
TrayBuilder new_tray_builder(AppHandle app)
{
    TrayBuilder builder;
    builder.id = std::to_string(app->next_tray_id++);
    return builder;
}

// An icon with no RGBA bytes counts as no icon.
std::optional<Image> default_window_icon(AppHandle app)
{
    if (app->context.default_window_icon.rgba.empty())
        return std::nullopt;
    return app->context.default_window_icon;
}

Notification new_notification(AppHandle) { return Notification{}; }

void spawn_task(AppHandle app, std::function<void()> work) { app->tasks.spawn(std::move(work)); }

// stderr is flushed first so that output already buffered there comes before this line; the result
// of write is ignored.
void print_error(std::string_view text)
{
    std::string line(text);
    line.push_back('\n');
    std::fflush(stderr);
    // One write, so that lines from several threads never interleave.
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

}
