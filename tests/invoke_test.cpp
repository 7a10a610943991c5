/*
 * Tests how the shell handles a command call. It reads typed arguments from a call whose body is
 * parsed JSON, JSON text or bytes. It checks that each call gets exactly one answer, that shortcut
 * text round-trips, and that managed state allows one value per type. make_invoke gives each call
 * a PendingAnswer whose callback appends to a vector the test owns. That lets a test count and
 * inspect every answer the call sent, including those sent when the call is dropped.
 */
#include <gtest/gtest.h>

#include <zorvik/shell/shell.hpp>

#include <algorithm>

using namespace zorvik::shell;

namespace {

// The lambda holds a raw pointer to answers, so the vector must outlive the Invoke and its
// PendingAnswer, which answers even when it is dropped.
Invoke make_invoke(InvokeBody body, std::vector<InvokeAnswer>* answers)
{
    Invoke invoke;
    invoke.command = "cmd";
    invoke.body = std::move(body);
    invoke.pending
        = std::make_shared<PendingAnswer>("cmd", [answers](InvokeAnswer a) { answers->push_back(std::move(a)); });
    return invoke;
}

// Reduces a Result to "ok" or its error message, so a success and a failure compare as plain
// strings.
template<typename T>
std::string outcome(Result<T> const& r)
{
    return r ? "ok" : r.error().message;
}

}

// Every error starts with the argument and command names. A missing key, a value of the wrong kind
// and a bytes body each add their own text after that prefix.
TEST(InvokeArgs, ReadByKindWithTheInvalidArgsText)
{
    std::vector<InvokeAnswer> answers;
    auto json = make_invoke(*parse_json_text(R"({"s":"x","b":true,"l":[1],"n":null})"), &answers);
    // A bytes body has no keys, so any key read from it fails.
    auto bytes = make_invoke(std::string("\x01\x02"), &answers);
    std::string const prefix = "invalid args `k` for command `cmd`: ";
    EXPECT_EQ(outcome(take_string_arg(json, "s")), "ok");
    EXPECT_EQ(outcome(take_bool_arg(json, "b")), "ok");
    EXPECT_EQ(outcome(take_value_list_arg(json, "l")), "ok");
    EXPECT_EQ(outcome(take_string_arg(json, "k")), prefix + "command cmd missing required key k");
    EXPECT_EQ(outcome(take_string_arg(json, "b")),
        "invalid args `b` for command `cmd`: invalid type: boolean `true`, expected a string");
    EXPECT_EQ(outcome(take_bool_arg(json, "n")),
        "invalid args `n` for command `cmd`: invalid type: null, expected a boolean");
    EXPECT_EQ(outcome(take_value_list_arg(json, "s")),
        "invalid args `s` for command `cmd`: invalid type: string \"x\", expected a sequence");
    EXPECT_EQ(outcome(take_arg_value(bytes, "k")),
        prefix + "command cmd expected a value for key k but the IPC call used a bytes payload");
    // Reading never answers the call.
    EXPECT_TRUE(answers.empty());
}

TEST(InvokeArgs, ArgumentsAsTextReadAsTheirParsedValue)
{
    std::vector<InvokeAnswer> answers;
    // Copies the text into a heap buffer owned by a shared_ptr. The string_view inside
    // JsonArgsText then points at memory that lives as long as the Invoke does.
    auto text_args = [&](std::string const& text) {
        auto owner = std::shared_ptr<char const>(new char[text.size()], std::default_delete<char[]>());
        std::copy(text.begin(), text.end(), const_cast<char*>(owner.get()));
        return make_invoke(JsonArgsText{owner, std::string_view(owner.get(), text.size())}, &answers);
    };
    // Key s appears twice. Both the text path and the parsed path take the last one, "last".
    std::string const args = R"({"s":"x","b":true,"l":[1, 2],"n":null,"s":"last"})";
    auto parsed = make_invoke(*parse_json_text(args), &answers);
    auto as_text = text_args(args);
    // The text of an argument is there only while the arguments are text.
    EXPECT_EQ(arg_text(as_text, "l"), std::optional<std::string_view>("[1, 2]"));
    EXPECT_EQ(arg_text(as_text, "s"), std::optional<std::string_view>("\"last\""));
    EXPECT_EQ(arg_text(as_text, "k"), std::nullopt);
    EXPECT_EQ(arg_text(parsed, "l"), std::nullopt);
    // Top-level array text has no keys, so even a key that exists elsewhere is not found.
    auto list_text = text_args("[1]");
    EXPECT_EQ(arg_text(list_text, "l"), std::nullopt);
    // For every key, including the missing k, the text-backed call and the parsed call must both
    // succeed or fail with the very same message.
    for (char const* key : {"s", "b", "l", "n", "k"}) {
        EXPECT_EQ(outcome(take_string_arg(as_text, key)), outcome(take_string_arg(parsed, key))) << key;
        EXPECT_EQ(outcome(take_bool_arg(as_text, key)), outcome(take_bool_arg(parsed, key))) << key;
        EXPECT_EQ(outcome(take_value_list_arg(as_text, key)), outcome(take_value_list_arg(parsed, key))) << key;
    }
    EXPECT_EQ(*take_string_arg(as_text, "s"), "last");
    // The arguments read from text equal the parsed ones. A bytes body gives null instead.
    ASSERT_TRUE(invoke_args(as_text));
    EXPECT_EQ(*invoke_args(as_text), *invoke_args(parsed));
    auto bytes = make_invoke(std::string("\x01"), &answers);
    EXPECT_EQ(invoke_args(bytes), nullptr);
    EXPECT_TRUE(answers.empty());
}

TEST(PendingAnswer, IsAnsweredExactlyOnceAlsoWhenDropped)
{
    std::vector<InvokeAnswer> answers;
    {
        auto invoke = make_invoke(Json::object(), &answers);
        reply_invoke(invoke, json_reply("1"));
        // This second reply is ignored, so answers gains only the "1" from the first.
        reply_invoke(invoke, null_reply());
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text, "1");
    {
        // Dropped here with no reply; leaving the scope sends the rejection with the fixed
        // message.
        auto invoke = make_invoke(Json::object(), &answers);
    }
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].kind, InvokeAnswer::Kind::rejected);
    EXPECT_EQ(answers[1].text, "command cmd was dropped without an answer");
}

// The modifier order in the input does not matter, because shortcut_to_text always writes Control,
// Option, Command in that order. An unknown modifier or the F13 key makes parsing fail.
TEST(ShortcutText, RoundTripsTheFixedCombinations)
{
    auto space = parse_shortcut_text("Control+Option+Command+Space");
    ASSERT_TRUE(space);
    EXPECT_EQ(space->id, 537460798u);
    auto t = parse_shortcut_text("Command+Option+Control+T");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->id, 537460774u);
    EXPECT_EQ(shortcut_to_text(*t), "Control+Option+Command+T");
    EXPECT_FALSE(parse_shortcut_text("Control+Hyper+T"));
    EXPECT_FALSE(parse_shortcut_text("Control+F13"));
}

// One value is allowed per type. The double is accepted, and the second int ends the process with
// code 1 and this message. EXPECT_EXIT checks that in a child process.
TEST(ManagedState, ASecondValueOfOneTypeEndsTheProcess)
{
    EXPECT_EXIT(
        {
            auto builder = new_app_builder();
            manage_state(builder, std::make_shared<int>(1));
            manage_state(builder, std::make_shared<double>(2.0));
            manage_state(builder, std::make_shared<int>(3));
        },
        testing::ExitedWithCode(1), "state for type 'int' is already being managed");
}
