// One whole command call from a page against fresh records: the input is the
// command name, a line break and the arguments' text (a JSON text, or else
// taken as a bytes payload). Every call is answered exactly once, the
// synchronous ones before the dispatch returns; a success answers JSON; a
// refused call changes no record, no window and no page listener, emits
// nothing and asks nothing of the system. The services' own commands
// ("plugin:…") are called the same way.

#include <set>

#include "../shell/core/access.hpp"
#include "harness.hpp"

using namespace zorvik;
using namespace zorvik::shell;

namespace {

std::set<std::string_view> const k_asynchronous
    = {"start_oauth", "open_external", "show_notification", "set_launch_at_login"};

std::set<std::string_view> const k_synchronous = {"get_app_version", "cache_get", "cache_set", "cache_set_task_lists",
    "cache_set_tasks", "cache_update_sync_time", "cache_clear", "preferences_get", "preferences_set",
    "preferences_reset", "auth_get", "auth_set", "auth_clear", "perform_logout", "open_preferences",
    "close_preferences", "open_main_window", "close_tray_window", "close_quick_add"};

struct Answers {
    std::mutex mutex;
    std::vector<InvokeAnswer> given;
};

// After a record command stored its argument, the record reads as the
// argument's own record.
template<typename T>
void check_stored(Json const& arg, Result<T> (*read)(Json const&), std::string (*write)(T const&), T const& stored)
{
    auto expected = read(arg);
    fuzz::require(expected.ok(), "an accepted argument reads");
    fuzz::require(fuzz::parsed_or_die(write(*expected), "record") == fuzz::parsed_or_die(write(stored), "record"),
        "the stored record is the argument's record");
}

void check_success(fuzz::Harness& h, std::string const& name, Json const* args, InvokeAnswer const& answer)
{
    (void)fuzz::parsed_or_die(answer.text, "a success answers JSON");
    auto state = fuzz::state_of(h);
    if (name == "cache_set")
        check_stored(args->at("cache"), cache_data_from_json, cache_data_to_json, state->cache_state.copy());
    else if (name == "auth_set")
        check_stored(args->at("auth"), auth_data_from_json, auth_data_to_json, state->auth_state.copy());
    else if (name == "preferences_set") {
        auto const stored = state->preferences_state.copy();
        check_stored(args->at("preferences"), preferences_from_json, preferences_to_json, stored);
        fuzz::require(h.emitted.size() == 1 && h.emitted[0].name == "preferences-changed"
                && h.emitted[0].payload == preferences_to_json(stored),
            "preferences_set tells every window of the stored record");
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto& h = fuzz::harness();
    fuzz::reset(h);

    std::string_view const input(reinterpret_cast<char const*>(data), size);
    auto const line_end = input.find('\n');
    std::string const name(input.substr(0, line_end));
    // Arguments that parse come as their value or, for inputs of odd
    // length, as their checked text, the way the desktop program's pages
    // send them; any other arguments as a bytes payload.
    InvokeBody body{Json::object()};
    std::optional<Json> args_value{Json::object()};
    if (line_end != std::string_view::npos) {
        auto const args_text = input.substr(line_end + 1);
        args_value = parse_json_text(args_text);
        if (!args_value)
            body = std::string(args_text);
        else if (size % 2 == 0)
            body = *args_value;
        else
            body = JsonArgsText{std::shared_ptr<char const>(), args_text};
    }

    auto const before = fuzz::snapshot(h);
    auto answers = std::make_shared<Answers>();
    Invoke invoke;
    invoke.command = name;
    invoke.body = body;
    invoke.window_label = "main";
    invoke.pending = std::make_shared<PendingAnswer>(name, [answers](InvokeAnswer answer) {
        std::lock_guard lock(answers->mutex);
        answers->given.push_back(std::move(answer));
    });
    std::weak_ptr<PendingAnswer> pending = invoke.pending;
    dispatch_invoke(h.app, std::move(invoke));
    if (k_synchronous.contains(name)) {
        std::lock_guard lock(answers->mutex);
        fuzz::require(answers->given.size() == 1, "a synchronous command has answered when the dispatch returns", name);
    }
    h.app->tasks.wait_idle();
    fuzz::require(pending.expired(), "nothing holds a call after its answer", name);

    std::lock_guard lock(answers->mutex);
    fuzz::require(answers->given.size() == 1, "every call is answered exactly once", name);
    auto const& answer = answers->given.front();
    bool const known = k_synchronous.contains(name) || k_asynchronous.contains(name);
    if (!known) {
        // A service command the grant admits reaches its service, which may
        // answer or refuse in its own words; every other name is refused by
        // the shell in words that name it as sent.
        bool const granted = is_service_command(name) && h.app->context.grant
            && check_access(*h.app->context.grant, name, Caller{"main", PageOrigin::local});
        if (!granted) {
            fuzz::require(answer.kind == InvokeAnswer::Kind::rejected, "an unknown command is refused", name);
            auto const expected = is_service_command(name) ? access_error_text(name)
                                                                 : "Command " + name + " not found";
            fuzz::require(answer.text == expected, "the shell's rejection names the command as sent", answer.text);
        }
    }
    fuzz::require(
        answer.text != "command " + name + " was dropped without an answer", "a command answers its call", name);
    if (answer.kind == InvokeAnswer::Kind::rejected) {
        fuzz::require(fuzz::snapshot(h) == before, "a refused call changes no record and no window", answer.text);
        fuzz::require(h.emitted.empty(), "a refused call emits nothing", answer.text);
        fuzz::require(fuzz::service_output_size() == 0, "a refused call asks nothing of the system", answer.text);
    } else {
        fuzz::require(known || is_service_command(name), "only a known command succeeds", name);
        check_success(h, name, args_value ? &*args_value : nullptr, answer);
    }
    return 0;
}
