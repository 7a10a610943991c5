/*
 * Carries page calls from arrival to exactly one answer. dispatch_invoke sends "plugin:" commands
 * to the service router and all others to the application's handler, answering "not found" itself
 * when nothing handles them. PendingAnswer lets the first answer win and sends a "dropped" error
 * from its destructor if none came. The argument readers parse a JSON text body once, on demand,
 * find the key through find_arg, check its type and share one error prefix.
 */
#include <atomic>
#include <mutex>
#include <variant>

#include "app.hpp"

namespace zorvik::shell {

struct PendingAnswer::State {
    std::string command;
    AnswerSink sink;
    std::atomic<bool> answered{false};
};

PendingAnswer::PendingAnswer(std::string command, AnswerSink sink)
    : m_state(std::make_unique<State>())
{
    m_state->command = std::move(command);
    m_state->sink = std::move(sink);
}

PendingAnswer::~PendingAnswer()
{
    // A call that every holder gave up still gets its one answer.
    answer(error_text_reply("command " + m_state->command + " was dropped without an answer"));
}

// The exchange lets only the first caller, from any thread, through; later calls return false. An
// empty sink still marks the call answered.
bool PendingAnswer::answer(InvokeAnswer answer)
{
    if (m_state->answered.exchange(true))
        return false;
    if (m_state->sink)
        m_state->sink(std::move(answer));
    return true;
}

bool PendingAnswer::answered() const { return m_state->answered.load(); }

InvokeAnswer null_reply() { return InvokeAnswer{InvokeAnswer::Kind::ok, "null"}; }
InvokeAnswer json_reply(std::string json_text) { return InvokeAnswer{InvokeAnswer::Kind::ok, std::move(json_text)}; }
InvokeAnswer error_text_reply(std::string text) { return InvokeAnswer{InvokeAnswer::Kind::rejected, std::move(text)}; }

void reply_invoke(Invoke& invoke, InvokeAnswer answer)
{
    if (invoke.pending)
        invoke.pending->answer(std::move(answer));
}

void dispatch_invoke(AppHandle app, Invoke invoke)
{
    invoke.app = app;
    if (invoke.command.starts_with("plugin:")) {
        core::route_service_command(app, std::move(invoke));
        return;
    }
    // The shell keeps its own hold on the answer, so that a command the
    // handler does not know is still answered.
    auto pending = invoke.pending;
    std::string const name = invoke.command;
    // No handler, or a handler returning false, means the command is unknown. If the handler
    // already answered, the fallback answer does nothing.
    bool handled = app->invoke_handler ? app->invoke_handler(std::move(invoke)) : false;
    if (!handled && pending)
        pending->answer(error_text_reply("Command " + name + " not found"));
}

std::string invalid_args_prefix(std::string_view key, std::string_view command)
{
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

// A Json body is returned as it is. A JSON text body is parsed on first use and cached in its
// parsed member, with a default-constructed Json kept when parsing fails. A bytes body gives
// nullptr.
Json const* invoke_args(Invoke const& invoke)
{
    if (auto const* value = std::get_if<Json>(&invoke.body))
        return value;
    if (auto const* text = std::get_if<JsonArgsText>(&invoke.body)) {
        if (!text->parsed)
            text->parsed = parse_json_text(text->text).value_or(Json());
        return &*text->parsed;
    }
    return nullptr;
}

// Reads a member's raw text straight from the unparsed body, using the cached outline. When a key
// occurs twice, the reverse scan returns the last occurrence. A bytes body, a parsed body or a
// body whose members cannot be listed gives nothing.
std::optional<std::string_view> arg_text(Invoke const& invoke, std::string_view key)
{
    auto const* text = std::get_if<JsonArgsText>(&invoke.body);
    // Once parsed, the value is what the readers go by.
    if (!text || text->parsed)
        return std::nullopt;
    auto members = json_object_members(text->text, &text->outline);
    if (!members)
        return std::nullopt;
    for (auto it = members->rbegin(); it != members->rend(); ++it)
        if (it->key == key)
            return it->value;
    return std::nullopt;
}

namespace {

// The member under the key, or the error for a missing key or a bytes payload.
Result<Json const*> find_arg(Invoke const& invoke, std::string_view key)
{
    std::string const prefix = invalid_args_prefix(key, invoke.command);
    auto const* args = invoke_args(invoke);
    if (!args)
        return make_error(prefix + "command " + invoke.command + " expected a value for key " + std::string(key)
            + " but the IPC call used a bytes payload");
    if (args->is_object()) {
        auto it = args->find(key);
        if (it != args->end())
            return &*it;
    }
    return make_error(prefix + "command " + invoke.command + " missing required key " + std::string(key));
}

}

// Each take_ reader passes on find_arg's error unchanged, or returns the shared prefix plus the
// type error; the value is copied out.
Result<std::string> take_string_arg(Invoke const& invoke, std::string_view key)
{
    auto arg = find_arg(invoke, key);
    if (!arg)
        return arg.error();
    if (!(*arg)->is_string())
        return make_error(invalid_args_prefix(key, invoke.command) + invalid_type_text(**arg, "a string"));
    return (*arg)->get<std::string>();
}

Result<bool> take_bool_arg(Invoke const& invoke, std::string_view key)
{
    auto arg = find_arg(invoke, key);
    if (!arg)
        return arg.error();
    if (!(*arg)->is_boolean())
        return make_error(invalid_args_prefix(key, invoke.command) + invalid_type_text(**arg, "a boolean"));
    return (*arg)->get<bool>();
}

Result<std::vector<Json>> take_value_list_arg(Invoke const& invoke, std::string_view key)
{
    auto arg = find_arg(invoke, key);
    if (!arg)
        return arg.error();
    if (!(*arg)->is_array())
        return make_error(invalid_args_prefix(key, invoke.command) + invalid_type_text(**arg, "a sequence"));
    return (*arg)->get<std::vector<Json>>();
}

Result<Json> take_arg_value(Invoke const& invoke, std::string_view key)
{
    auto arg = find_arg(invoke, key);
    if (!arg)
        return arg.error();
    return **arg;
}

// The member stays in the body in a moved-from state, so a later read of the same key sees that
// state.
Result<Json> move_arg_value(Invoke& invoke, std::string_view key)
{
    auto arg = find_arg(invoke, key);
    if (!arg)
        return arg.error();
    // find_arg points into this call's own body, which is not const here.
    return std::move(const_cast<Json&>(**arg));
}

}
