// The command dispatcher and the 23 commands the pages can invoke.

#include <chrono>
#include <functional>
#include <string_view>

#include <zorvik/context.hpp>

#include "app.hpp"
#include "records.hpp"
#include "urls.hpp"
#include "window_table.hpp"

namespace zorvik {

using namespace shell;

namespace {

void reject(Invoke& invoke, Error const& error) { reply_invoke(invoke, error_text_reply(error.message)); }

// Reads a record argument with its reader; the failure text follows the
// invalid-args text for the key and the command.
template<typename T>
Result<T> take_record_arg(Invoke const& invoke, std::string_view key, Result<T> (*reader)(Json const&))
{
    auto value = take_arg_value(invoke, key);
    if (!value)
        return value.error();
    auto record = reader(*value);
    if (!record)
        return make_error(invalid_args_prefix(key, invoke.command) + record.error().message);
    return record;
}

// The cache argument: read from its text when the call's arguments came as
// text (a page's message), else moved out of the parsed arguments, never
// copied (a full cache is megabytes).
Result<CacheData> take_cache_arg(Invoke& invoke)
{
    constexpr std::string_view key = "cache";
    auto text = arg_text(invoke, key);
    auto value = text ? Result<Json>(Json()) : move_arg_value(invoke, key);
    if (!value)
        return value.error();
    auto const* args = std::get_if<shell::JsonArgsText>(&invoke.body);
    auto record = text ? cache_data_from_text(*text, args ? &args->outline : nullptr) : cache_data_from_json(*value);
    if (!record)
        return make_error(invalid_args_prefix(key, invoke.command) + record.error().message);
    return record;
}

// A sequence argument of the cache, as its compact JSON text.
Result<std::string> take_list_text_arg(Invoke const& invoke, std::string_view key)
{
    if (auto text = arg_text(invoke, key); text && text->front() == '[')
        return compact_json_text(*text);
    auto list = take_value_list_arg(invoke, key);
    if (!list)
        return list.error();
    return write_compact_json(Json(std::move(*list)));
}

// A record command: the managed state comes first, before any argument;
// without it the call is rejected and nothing runs.
template<void (*F)(Invoke&, AppState&)>
void record_command(Invoke& invoke)
{
    auto state = command_state<AppState>(invoke);
    if (!state)
        return reject(invoke, state.error());
    F(invoke, **state);
}

std::int64_t now_unix_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Record commands.

void cache_get(Invoke& invoke, AppState& state)
{
    auto const copy = state.cache_state.copy();
    reply_invoke(invoke, json_reply(cache_data_to_json(copy)));
}

void cache_set(Invoke& invoke, AppState& state)
{
    auto cache = take_cache_arg(invoke);
    if (!cache)
        return reject(invoke, cache.error());
    state.cache_state.replace(std::move(*cache));
    reply_invoke(invoke, null_reply());
}

void cache_set_task_lists(Invoke& invoke, AppState& state)
{
    auto lists = take_list_text_arg(invoke, "taskLists");
    if (!lists)
        return reject(invoke, lists.error());
    state.cache_state.update([&](CacheData& cache) { cache.task_lists = std::move(*lists); });
    reply_invoke(invoke, null_reply());
}

void cache_set_tasks(Invoke& invoke, AppState& state)
{
    auto list_id = take_string_arg(invoke, "listId");
    if (!list_id)
        return reject(invoke, list_id.error());
    auto tasks = take_list_text_arg(invoke, "tasks");
    if (!tasks)
        return reject(invoke, tasks.error());
    state.cache_state.update(
        [&](CacheData& cache) { cache.tasks.insert_or_assign(std::move(*list_id), std::move(*tasks)); });
    reply_invoke(invoke, null_reply());
}

void cache_update_sync_time(Invoke& invoke, AppState& state)
{
    auto const now = now_unix_ms();
    state.cache_state.update([now](CacheData& cache) { cache.last_sync = now; });
    reply_invoke(invoke, null_reply());
}

void cache_clear(Invoke& invoke, AppState& state)
{
    auto fresh = cache_data_default();
    state.cache_state.replace(std::move(fresh));
    reply_invoke(invoke, null_reply());
}

void preferences_get(Invoke& invoke, AppState& state)
{
    auto const copy = state.preferences_state.copy();
    reply_invoke(invoke, json_reply(preferences_to_json(copy)));
}

void preferences_set(Invoke& invoke, AppState& state)
{
    auto preferences = take_record_arg(invoke, "preferences", preferences_from_json);
    if (!preferences)
        return reject(invoke, preferences.error());
    auto const app = app_handle_of_invoke(invoke);
    auto const for_event = *preferences;
    state.preferences_state.replace(std::move(*preferences));
    // The record stays replaced whatever becomes of the event.
    if (check_event_name("preferences-changed"))
        (void)emit_to_all(app, "preferences-changed", preferences_to_json(for_event));
    reply_invoke(invoke, null_reply());
}

void preferences_reset(Invoke& invoke, AppState& state)
{
    auto defaults = preferences_default();
    state.preferences_state.replace(std::move(defaults));
    reply_invoke(invoke, null_reply());
}

void auth_get(Invoke& invoke, AppState& state)
{
    auto const copy = state.auth_state.copy();
    reply_invoke(invoke, json_reply(auth_data_to_json(copy)));
}

void auth_set(Invoke& invoke, AppState& state)
{
    auto auth = take_record_arg(invoke, "auth", auth_data_from_json);
    if (!auth)
        return reject(invoke, auth.error());
    state.auth_state.replace(std::move(*auth));
    reply_invoke(invoke, null_reply());
}

void auth_clear(Invoke& invoke, AppState& state)
{
    state.auth_state.replace(auth_data_default());
    reply_invoke(invoke, null_reply());
}

// System commands.

void get_app_version(Invoke& invoke)
{
    std::string text;
    append_json_string(text, config::VERSION);
    reply_invoke(invoke, json_reply(std::move(text)));
}

void answer_status(Invoke& invoke, Status const& status)
{
    if (status)
        reply_invoke(invoke, null_reply());
    else
        reject(invoke, status.error());
}

// The sign-in is pending from the call on (see the command table), before
// the page opens: a browser that is already signed in may redirect at once.
void begin_oauth(Invoke const&) { begin_sign_in(sign_in_wait(), SignInWait::Clock::now()); }

void start_oauth(Invoke& invoke)
{
    auto const page = config::web_service_base_url() + "/api/auth/google";
    auto opened = open_with_system(app_handle_of_invoke(invoke), page);
    if (!opened) {
        end_sign_in(sign_in_wait());
        // The page shows only "Login failed"; the user who started the
        // program reads why here. The opener's text names the command and
        // how it ended, never the address it was given.
        print_error("Login failed: the sign-in page could not be opened: " + opened.error().message);
    }
    answer_status(invoke, opened);
}

void open_external(Invoke& invoke)
{
    auto url = take_string_arg(invoke, "url");
    if (!url)
        return reject(invoke, url.error());
    if (auto allowed = check_external_address(*url); !allowed)
        return reject(invoke, allowed.error());
    auto opened = open_with_system(app_handle_of_invoke(invoke), *url);
    // The page shows only that the link could not be opened; the user who
    // started the program reads why here. The opener's text names the command
    // and how it ended, never the address: a link may carry what is not ours
    // to print.
    if (!opened)
        print_error("Could not open a link: " + opened.error().message);
    answer_status(invoke, opened);
}

void show_notification(Invoke& invoke)
{
    auto title = take_string_arg(invoke, "title");
    if (!title)
        return reject(invoke, title.error());
    auto body = take_string_arg(invoke, "body");
    if (!body)
        return reject(invoke, body.error());
    auto const app = app_handle_of_invoke(invoke);
    auto notification = new_notification(app);
    notification.title = std::move(*title);
    notification.body = std::move(*body);
    answer_status(invoke, show_system_notification(app, notification));
}

void set_launch_at_login(Invoke& invoke)
{
    auto enabled = take_bool_arg(invoke, "enabled");
    if (!enabled)
        return reject(invoke, enabled.error());
    auto const app = app_handle_of_invoke(invoke);
    answer_status(invoke, *enabled ? enable_launch_at_login(app) : disable_launch_at_login(app));
}

// Signing out also ends a sign-in still under way and makes the URL-scheme
// service forget the URLs it kept, which may hold the old sign-in's tokens.
// The sign-in record is emptied here too, before any window hears of the
// sign-out: the pages clear it themselves, but a page that has crashed or
// hangs never would, and the tokens would stay for the life of the process.
void perform_logout(Invoke& invoke)
{
    auto const app = app_handle_of_invoke(invoke);
    end_sign_in(sign_in_wait());
    forget_opened_urls(app);
    if (auto state = try_managed_state<AppState>(app)) {
        auto fresh = cache_data_default();
        state->cache_state.replace(std::move(fresh));
        state->auth_state.replace(auth_data_default());
    }
    (void)emit_to_all(app, "logout", "null");
    reply_invoke(invoke, null_reply());
}

// Window commands.

void open_preferences(Invoke& invoke)
{
    auto const app = app_handle_of_invoke(invoke);
    if (auto window = find_window(app, "preferences")) {
        show_and_focus(*window);
        return reply_invoke(invoke, null_reply());
    }
    auto built = build_window(app, window_builder(k_preferences_window));
    if (!built)
        return reject(invoke, built.error());
    reply_invoke(invoke, null_reply());
}

void close_preferences(Invoke& invoke)
{
    if (auto window = find_window(app_handle_of_invoke(invoke), "preferences"))
        (void)close_window(*window);
    reply_invoke(invoke, null_reply());
}

void open_main_window(Invoke& invoke)
{
    if (auto window = find_window(app_handle_of_invoke(invoke), "main"))
        show_and_focus(*window);
    reply_invoke(invoke, null_reply());
}

void hide_window_of(Invoke& invoke, std::string_view label)
{
    if (auto window = find_window(app_handle_of_invoke(invoke), label))
        (void)hide_window(*window);
    reply_invoke(invoke, null_reply());
}

void close_tray_window(Invoke& invoke) { hide_window_of(invoke, "tray"); }
void close_quick_add(Invoke& invoke) { hide_window_of(invoke, "quick-add"); }

enum class CommandKind { synchronous, asynchronous };

struct Command {
    std::string_view name;
    CommandKind kind;
    void (*run)(Invoke&);
    // What an asynchronous command does on the main thread when called,
    // before its task starts, so that what follows the call sees it.
    void (*on_call)(Invoke const&){nullptr};
};

constexpr Command k_commands[] = {
    {"get_app_version", CommandKind::synchronous, get_app_version},
    {"start_oauth", CommandKind::asynchronous, start_oauth, begin_oauth},
    {"open_external", CommandKind::asynchronous, open_external},
    {"cache_get", CommandKind::synchronous, record_command<cache_get>},
    {"cache_set", CommandKind::synchronous, record_command<cache_set>},
    {"cache_set_task_lists", CommandKind::synchronous, record_command<cache_set_task_lists>},
    {"cache_set_tasks", CommandKind::synchronous, record_command<cache_set_tasks>},
    {"cache_update_sync_time", CommandKind::synchronous, record_command<cache_update_sync_time>},
    {"cache_clear", CommandKind::synchronous, record_command<cache_clear>},
    {"preferences_get", CommandKind::synchronous, record_command<preferences_get>},
    {"preferences_set", CommandKind::synchronous, record_command<preferences_set>},
    {"preferences_reset", CommandKind::synchronous, record_command<preferences_reset>},
    {"auth_get", CommandKind::synchronous, record_command<auth_get>},
    {"auth_set", CommandKind::synchronous, record_command<auth_set>},
    {"auth_clear", CommandKind::synchronous, record_command<auth_clear>},
    {"show_notification", CommandKind::asynchronous, show_notification},
    {"perform_logout", CommandKind::synchronous, perform_logout},
    {"set_launch_at_login", CommandKind::asynchronous, set_launch_at_login},
    {"open_preferences", CommandKind::synchronous, open_preferences},
    {"close_preferences", CommandKind::synchronous, close_preferences},
    {"open_main_window", CommandKind::synchronous, open_main_window},
    {"close_tray_window", CommandKind::synchronous, close_tray_window},
    {"close_quick_add", CommandKind::synchronous, close_quick_add},
};

}

bool invoke_handler(Invoke invoke)
{
    for (auto const& command : k_commands) {
        if (command.name != invoke.command)
            continue;
        if (command.kind == CommandKind::synchronous) {
            command.run(invoke);
        } else {
            // The task reads the arguments itself, after this handler has
            // returned; the main thread never waits for it.
            if (command.on_call)
                command.on_call(invoke);
            auto const app = app_handle_of_invoke(invoke);
            spawn_task(app, [run = command.run, call = std::move(invoke)]() mutable { run(call); });
        }
        return true;
    }
    return false;
}

}
