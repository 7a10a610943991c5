#pragma once

// The services' own commands, as pages call them ("plugin:SERVICE|COMMAND").
// Every call passes the access check against the grant first; then the
// command runs here (events, resources, application and window queries, the
// opener, and the scope refusals of the file-system and HTTP services) or in a
// command that a backend added with add_service_command. A granted command that
// nobody serves is rejected with a text that names it; none pretends success.
//
// Backend-free: what only a backend knows (the state of its windows, delivery
// to one page) it lends through ServiceHooks. All of this runs on the main
// thread, like every dispatch.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zorvik/shell/shell.hpp>

#include "access.hpp"

namespace zorvik::shell {

struct PhysicalPosition {
    std::int64_t x{0};
    std::int64_t y{0};
};

struct PhysicalSize {
    std::uint32_t width{0};
    std::uint32_t height{0};
};

// What the window queries answer about one window. Positions and sizes are
// in physical pixels; inner is the page's area, outer includes the frame.
struct WindowFacts {
    std::string label{};
    std::string title{};
    bool visible{false};
    bool focused{false};
    bool maximized{false};
    bool minimized{false};
    bool fullscreen{false};
    bool resizable{true};
    bool decorated{true};
    bool always_on_top{false};
    bool closable{true};
    bool maximizable{true};
    bool minimizable{true};
    bool enabled{true};
    PhysicalPosition inner_position{};
    PhysicalPosition outer_position{};
    PhysicalSize inner_size{};
    PhysicalSize outer_size{};
    double scale_factor{1.0};
    // "light" or "dark", or nothing when the window follows no theme the
    // backend can tell.
    std::optional<std::string> theme{};
};

struct MonitorFacts {
    std::optional<std::string> name{};
    PhysicalPosition position{};
    PhysicalSize size{};
    PhysicalPosition work_area_position{};
    PhysicalSize work_area_size{};
    double scale_factor{1.0};
};

// What a backend lends the service commands. A hook left empty makes the
// commands that need it answer "… is granted but not available on this
// platform".
struct ServiceHooks {
    // The facts of the window with the label; fails with the backend's text
    // (for instance "window `x` not found").
    std::function<Result<WindowFacts>(AppHandle, std::string_view label)> window_facts{};
    // Labels of the windows that exist, in creation order.
    std::function<std::vector<std::string>(AppHandle)> window_labels{};
    // Hands the event to the page of one window only.
    std::function<Status(AppHandle, std::string_view label, Event const&)> deliver_to_page{};
    // Where the page now shown in the window came from. Without this hook
    // every page counts as local, which is only right for a backend whose
    // pages never leave the embedded assets.
    std::function<PageOrigin(AppHandle, std::string_view label)> page_origin{};
    std::function<Result<std::vector<MonitorFacts>>(AppHandle)> monitors{};
    // The monitor the window is mostly on, or nothing.
    std::function<Result<std::optional<MonitorFacts>>(AppHandle, std::string_view label)> current_monitor{};
    std::function<Result<PhysicalPosition>(AppHandle)> cursor_position{};
    std::function<Status(AppHandle, std::string_view label)> toggle_maximize{};
    std::function<Status(AppHandle, std::string_view label)> toggle_devtools{};
    // Opens an address the opener scope admitted with the system's handler
    // and waits for it (runs on a worker thread): open_with_system, normally.
    std::function<Status(AppHandle, std::string const& url)> open_url{};
};

// Called by the backend while it builds the application.
void set_service_hooks(AppHandle app, ServiceHooks hooks);

// A command of a service that a backend serves (the updater, notifications,
// launch at login, ...). The access check has passed when it runs; it answers
// the call once, now or later from a task. A later registration of the same
// key replaces the earlier one.
using ServiceCommand = std::function<void(Invoke)>;
void add_service_command(AppHandle app, std::string key, ServiceCommand command);

// Page-side event listeners, as "plugin:event|listen" registered them.
struct PageListener {
    std::uint32_t id{0};
    std::string event{};
    std::string window_label{};
};
std::vector<PageListener> page_listeners(AppHandle app);
bool page_listens(AppHandle app, std::string_view window_label, std::string_view event);

// Called on the main thread each time a page has started listening, once the
// listener is recorded (page_listens already answers true for it), for those
// who wait until pages hear an event before they send it.
using PageListenHook = std::function<void(PageListener const&)>;
void add_page_listen_hook(AppHandle app, PageListenHook hook);

// A native resource that a page holds by number (an offered update, ...).
// The page releases it with "plugin:resources|close"; the shell releases
// what a page still holds when the page goes. on_close runs once either way.
std::uint32_t add_resource(AppHandle app, std::string window_label, std::function<void()> on_close);
// Whether the page of the window holds the resource.
bool holds_resource(AppHandle app, std::string_view window_label, std::uint32_t rid);

// The page of the window has gone (closed or loading a new document): its
// listeners end and its resources are closed.
void forget_page(AppHandle app, std::string_view window_label);

// The texts of the refusals, for backends that serve commands of their own.
// "Command <name> is granted but not available on this platform"
std::string unavailable_text(std::string_view name);
// "resource id <rid> is not valid"
std::string invalid_resource_text(std::uint64_t rid);

}
