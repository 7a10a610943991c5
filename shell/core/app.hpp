#pragma once

// The backend-free half of the running application, shared by every backend.
// The application never sees this header; backends and the shell core do.
//
// What a backend must define (headless/ is the reference): init_process,
// build_app (make the App with core::make_app, set App::backend and
// App::deliver_to_pages, create the configured menu-bar icon), run_app
// (create context.windows, call setup_hook, hand the ready event on, run the
// loop), post_to_main, request_exit, cleanup_before_exit, exit_process, the
// window operations (build_window, find_window, show_window, hide_window,
// focus_window, is_window_visible, close_window; close requests go through
// App::window_event_listeners), register_shortcut (events go to the
// "global-shortcut" plugin's shortcut_handler), build_tray,
// open_with_system, show_system_notification and the two launch-at-login
// switches (the "autostart" plugin carries the launch arguments). Page
// calls go to dispatch_invoke; opened URLs are emitted with emit_to_all as
// "deep-link://new-url" with the JSON array of URLs as payload.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <zorvik/shell/shell.hpp>

namespace zorvik::shell {

// Each backend defines its own state behind this name.
struct BackendApp;

namespace core {

// A fixed set of worker threads that run detached tasks in order of arrival.
class TaskPool {
public:
    explicit TaskPool(std::size_t threads);
    ~TaskPool();
    TaskPool(TaskPool const&) = delete;
    TaskPool& operator=(TaskPool const&) = delete;

    void spawn(std::function<void()> work);
    // Blocks until no task is queued or running.
    void wait_idle();
    // Tasks queued or running now.
    std::size_t busy() const;
    // While held, tasks are queued but none starts; tests use it to see
    // asynchronous answers come after everything the main thread did.
    void hold(bool held);

private:
    void worker_loop();

    mutable std::mutex m_mutex{};
    std::condition_variable m_wake{};
    std::condition_variable m_idle{};
    std::deque<std::function<void()>> m_queue{};
    std::size_t m_running{0};
    bool m_stopping{false};
    bool m_held{false};
    std::vector<std::thread> m_threads{};
};

// Native listeners of events, by name.
class EventBus {
public:
    std::uint32_t listen(std::string name, EventHandler handler);
    void unlisten(std::uint32_t id);
    // Calls every listener of the name, in order of registration, with the
    // lock released.
    void emit_native(Event const& event);
    // The names that have at least one listener, in order of first listening.
    std::vector<std::string> names() const;
    std::uint32_t next_event_id() { return m_next_event_id++; }

private:
    struct Listener {
        std::uint32_t id;
        std::string name;
        EventHandler handler;
    };
    mutable std::mutex m_mutex{};
    std::vector<Listener> m_listeners{};
    std::uint32_t m_next_id{1};
    std::atomic<std::uint32_t> m_next_event_id{1};
};

}

struct App {
    std::vector<Plugin> plugins{};
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> managed{};
    InvokeHandler invoke_handler{};
    std::function<Status(AppHandle)> setup_hook{};
    std::vector<WindowEventListener> window_event_listeners{};
    // Events that pages may listen for but never send (keep_events_native).
    std::vector<std::string> native_events{};
    AppContext context{};
    core::EventBus events{};
    core::TaskPool tasks{4};
    std::atomic<std::uint64_t> next_tray_id{1};
    // Set by the backend: hands an event to the page of every window and
    // gives the labels reached.
    std::function<Result<std::vector<std::string>>(Event const&)> deliver_to_pages{};
    BackendApp* backend{nullptr};
};

namespace core {

// Moves what the builder gathered into a new App. The backend fills in its
// own part and keeps the App for the life of the process.
App* make_app(AppBuilder builder, AppContext context);

// Whether only the program may send the event (keep_events_native).
bool is_native_event(App const& app, std::string_view name);

// The service of a name, or nullptr when it was not registered.
Plugin const* find_plugin(App const& app, std::string_view name);

// emit_to_all, where the pages hear the same payload, another one, or nothing.
enum class ToPages { same, other, none };
Status emit_event(AppHandle app, std::string_view name, std::string payload_json, ToPages to_pages,
    std::string page_payload = {});

// What the URL-scheme service of each backend does with URLs the system
// opened (the payload: the JSON array of their texts): it announces them as
// "deep-link://new-url", to native listeners as they came and to the pages
// without the URLs that the service's rule keeps private. The pages hear
// nothing when no URL is left for them or the payload is not a JSON array.
Status announce_opened_urls(App& app, std::string payload_json);
// The URLs the service may keep for a page to ask for: those not private, in
// their order; nothing when none is left.
std::optional<std::vector<std::string>> urls_to_keep(App const& app, std::vector<std::string> const& urls);

// Routes one "plugin:SERVICE|COMMAND" call: the access check against the
// grant for the calling window, then the service's command.
void route_service_command(AppHandle app, Invoke invoke);

// Failures on purpose, for tests. An entry is "OP" (every call of the
// operation fails) or "OP:ARG" (only calls with that argument, for instance
// a window label or a shortcut text).
void inject_fault(std::string entry);
// The error an injected fault gives, or nothing.
std::optional<Error> injected_fault(std::string_view operation, std::string_view argument = {});

}

}
