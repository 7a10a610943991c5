/*
 * Builds one headless application per process and gives the fuzz targets ways to inspect it and
 * put it back between inputs. harness() builds it on first use, after standard output has been
 * moved to a scratch file. Each input should start with reset(), which waits for queued tasks,
 * installs fresh records, drops page state and restores the start-up windows. snapshot() and
 * service_output_size() then show what a call changed, read from the records, windows, listeners
 * and the bytes written to that file.
 */
#include "harness.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <zorvik/context.hpp>

#include "app.hpp"
#include "core/service.hpp"
#include "urls.hpp"

namespace zorvik::fuzz {

using namespace shell;

void require(bool condition, std::string_view message, std::string_view detail)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(message.size()), message.data());
    if (!detail.empty())
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

Json parsed_or_die(std::string const& text, std::string_view what)
{
    auto value = parse_json_text(text);
    require(value.has_value(), what, text);
    return *value;
}

namespace {

// Standard output goes to an unlinked file opened for appending, so that
// every line the backend writes lands at its end and a truncation empties it.
void divert_standard_output()
{
    // mkstemp rewrites the trailing XXXXXX in place, so the template must be a writable array
    // rather than a string literal.
    char path[] = "/tmp/zorvik-fuzz-out-XXXXXX";
    int fd = ::mkstemp(path);
    require(fd >= 0, "cannot create the output file");
    ::unlink(path);
    ::fcntl(fd, F_SETFL, O_APPEND);
    // Flushing before dup2 sends anything already buffered to the real standard output, not into
    // the file.
    std::fflush(stdout);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
}

// Records that differ from every default, so that a refused call which
// wrongly cleared or reset one would show.
std::shared_ptr<AppState> fresh_state()
{
    auto cache = cache_data_default();
    cache.task_lists = R"([{"id":"l1","title":"Inbox"}])";
    cache.tasks.emplace("l1", R"([{"id":"t1","title":"Buy milk"}])");
    cache.last_sync = 1700000000000;
    auto preferences = preferences_default();
    preferences.general.language = "zh-TW";
    preferences.menu_bar.badge_type = "weekly";
    AuthData auth;
    auth.access_token = "access";
    auth.refresh_token = "refresh";
    auth.expires_at = 1700000360000;
    auth.user = UserInfo{"a@b.c", "A", std::nullopt};
    return std::make_shared<AppState>(std::move(cache), std::move(preferences), std::move(auth));
}

Harness* make_harness()
{
    // The output is moved before the application is built, so everything the backend writes from
    // construction on lands in the scratch file.
    divert_standard_output();
    auto builder = new_app_builder();
    add_plugin(builder, opener_plugin());
    add_plugin(builder, notification_plugin());
    add_plugin(builder, global_shortcut_plugin(on_global_shortcut));
    add_plugin(builder, autostart_plugin(AutostartMode::launch_agent, {"--minimized"}));
    add_plugin(builder, deep_link_plugin(has_callback_form));
    manage_state(builder, fresh_state());
    set_invoke_handler(builder, invoke_handler);
    keep_events_native(builder, native_event_names());
    add_window_event_listener(builder, on_main_close_requested);
    auto app = build_app(std::move(builder), config::generate_context());
    require(app.ok(), "cannot build the application");

    auto* h = new Harness();
    h->app = *app;
    require(build_window(h->app, WindowBuilder{config::configured_main_window()}).ok(), "no main window");
    auto tray = new_window_builder("tray", "/#/tray");
    tray.attributes.visible = false;
    require(build_window(h->app, tray).ok(), "no tray window");
    // Taken after both windows exist; reset() copies this list back.
    h->initial_windows = h->app->backend->windows;

    // Record what reaches the pages, then let the backend deliver it as usual.
    auto deliver = h->app->deliver_to_pages;
    // The wrapper keeps the previous delivery by value and calls it after recording. The Harness
    // pointer is never freed, so capturing it raw holds for the whole process.
    h->app->deliver_to_pages = [h, deliver](Event const& event) {
        h->emitted.push_back({event.name, event.payload});
        return deliver(event);
    };
    return h;
}

}

Harness& harness()
{
    // A function-local static, so the application is built once, on the first call, and never torn
    // down.
    static Harness* h = make_harness();
    return *h;
}

std::shared_ptr<AppState> state_of(Harness const& h) { return try_managed_state<AppState>(h.app); }

void reset(Harness& h)
{
    // Waiting first keeps a task left by the previous input from touching records that are about
    // to be replaced.
    h.app->tasks.wait_idle();
    for (auto& [type, value] : h.app->managed)
        if (type == std::type_index(typeid(AppState)))
            value = fresh_state();
    // What the pages registered or hold goes with them, as when they end.
    for (auto const& window : h.app->backend->windows)
        forget_page(h.app, window.attributes.label);
    h.app->backend->windows = h.initial_windows;
    h.emitted.clear();
    // Buffered bytes are flushed before truncating so none land after it. With O_APPEND, the next
    // write then starts at offset zero.
    std::fflush(stdout);
    [[maybe_unused]] int truncated = ::ftruncate(STDOUT_FILENO, 0);
}

Snapshot snapshot(Harness const& h)
{
    auto state = state_of(h);
    Snapshot out;
    // The cache is compared as parsed JSON because its written map order may differ between equal
    // records.
    out.cache = parsed_or_die(cache_data_to_json(state->cache_state.copy()), "cache written as JSON");
    out.preferences = preferences_to_json(state->preferences_state.copy());
    out.auth = auth_data_to_json(state->auth_state.copy());
    for (auto const& window : h.app->backend->windows)
        out.windows += window.attributes.label + (window.visible ? "+v" : "-v") + (window.focused ? "+f" : "-f")
            + (window.minimized ? "+m" : "-m") + ";";
    for (auto const& listener : page_listeners(h.app))
        out.listeners += std::to_string(listener.id) + ":" + listener.window_label + ":" + listener.event + ";";
    return out;
}

long service_output_size()
{
    std::fflush(stdout);
    // After the flush, the end offset is the count of bytes written since the last truncation.
    return ::lseek(STDOUT_FILENO, 0, SEEK_END);
}

}
