/*
 * Checks the record readers and writers against exact texts: each reader is wrapped so that its
 * result becomes a single string, either "error: " plus the failure message or the text the
 * matching writer produces, and tables of inputs are compared against those strings. Inputs are
 * parsed as JSON first, so a failing case always points at the reader rather than the parser.
 * Further tests require the cache reader that works on raw text to agree with the one that works
 * on a parsed value. They also require the record commands to answer the same whether arguments
 * arrive as values or as checked text. The rest cover how writers escape strings and how maps
 * order their entries.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "app.hpp"
#include "records.hpp"

using namespace zorvik;

namespace {

using Reader = std::string (*)(Json const&);

// Folds a read result into one comparable string. On failure it gives "error: " plus the message;
// on success it gives the writer's text, or "ok" when the writer is null. For example, reading
// auth from "{}" gives "error: missing field `isDemoMode`".
template<typename T>
std::string outcome(shell::Result<T> const& read, std::string (*write)(T const&))
{
    if (!read)
        return "error: " + read.error().message;
    return write ? write(*read) : "ok";
}

std::string read_cache(Json const& v) { return outcome(cache_data_from_json(v), cache_data_to_json); }
std::string read_auth(Json const& v) { return outcome(auth_data_from_json(v), auth_data_to_json); }
std::string read_preferences(Json const& v) { return outcome(preferences_from_json(v), preferences_to_json); }
// T is named explicitly because it cannot be deduced from a nullptr argument; these parts have no
// writer of their own, so success shows only as "ok".
std::string read_user(Json const& v) { return outcome<UserInfo>(user_info_from_json(v), nullptr); }
std::string read_general(Json const& v)
{
    return outcome<GeneralPreferences>(general_preferences_from_json(v), nullptr);
}
std::string read_notifications(Json const& v)
{
    return outcome<NotificationPreferences>(notification_preferences_from_json(v), nullptr);
}

// Every field is written, nulls included, in the fixed order accessToken, refreshToken, expiresAt,
// user, isDemoMode. This is what the default auth writes, and also what reading an object holding
// only isDemoMode yields.
constexpr char k_empty_auth[]
    = R"({"accessToken":null,"refreshToken":null,"expiresAt":null,"user":null,"isDemoMode":false})";
// The default preferences text; reading the positional list form of the same values must give back
// exactly these bytes.
constexpr char k_default_preferences[]
    = R"({"general":{"language":"en","theme":"system","launchAtLogin":false},"shortcuts":{"quickAdd":"Control+Option+Command+Space","toggleMainWindow":"Control+Option+Command+T"},"notifications":{"enabled":true},"menuBar":{"enabled":true,"showBadge":true,"badgeType":"today"}})";

// One table row: a name for failure messages, the reader to apply, the JSON input text, and the
// outcome string expected from outcome().
struct Case {
    char const* name;
    Reader reader;
    char const* input;
    std::string expected;
};

}

// Both the exact text and its length are checked; the lengths (40, 88, 267) make an extra or
// missing byte show up at once.
TEST(Records, DefaultsAreWrittenAsTheirExactTexts)
{
    auto const cache = cache_data_to_json(cache_data_default());
    EXPECT_EQ(cache, R"({"taskLists":[],"tasks":{},"lastSync":0})");
    EXPECT_EQ(cache.size(), 40u);
    auto const auth = auth_data_to_json(auth_data_default());
    EXPECT_EQ(auth, k_empty_auth);
    EXPECT_EQ(auth.size(), 88u);
    auto const preferences = preferences_to_json(preferences_default());
    EXPECT_EQ(preferences, k_default_preferences);
    EXPECT_EQ(preferences.size(), 267u);
}

TEST(Records, ReadersFollowTheirRules)
{
    // The rows cover how readers behave on edge cases. isDemoMode is the only auth field that must
    // be present, and snake_case keys are not taken as its aliases. A list is read by position and
    // must have exactly as many elements as the record has fields. lastSync must be an integer
    // within i64, so 1.0, 2^63 and null all fail. A field of the wrong type is reported before a
    // missing one. Held values come back compact with their keys sorted.
    Case const cases[] = {
        // AuthData
        {"only the demo flag", read_auth, R"({"isDemoMode":false})", k_empty_auth},
        {"empty object", read_auth, "{}", "error: missing field `isDemoMode`"},
        {"snake case keys", read_auth, R"({"access_token":"a","refresh_token":"r","expires_in":1,"is_demo_mode":true})",
            "error: missing field `isDemoMode`"},
        {"full record", read_auth,
            R"({"user":{"picture":null,"name":"N","email":"e@x"},"isDemoMode":true,"expiresAt":-5,"accessToken":"a","extra":[1]})",
            R"({"accessToken":"a","refreshToken":null,"expiresAt":-5,"user":{"email":"e@x","name":"N","picture":null},"isDemoMode":true})"},
        {"user without name", read_auth, R"({"user":{"email":"e"},"isDemoMode":false})", "error: missing field `name`"},
        {"user of null", read_auth, R"({"user":null,"isDemoMode":false})", k_empty_auth},
        {"expiry as text", read_auth, R"({"expiresAt":"123","isDemoMode":false})",
            "error: invalid type: string \"123\", expected i64"},
        {"token as boolean", read_auth, R"({"accessToken":true,"isDemoMode":false})",
            "error: invalid type: boolean `true`, expected a string"},
        {"auth as list", read_auth, R"(["a",null,7,null,false])",
            R"({"accessToken":"a","refreshToken":null,"expiresAt":7,"user":null,"isDemoMode":false})"},
        {"auth list too short", read_auth, R"(["a",null,7,null])",
            "error: invalid length 4, expected struct AuthData with 5 elements"},
        {"auth of a number", read_auth, "7", "error: invalid type: integer `7`, expected struct AuthData"},
        {"auth of null", read_auth, "null", "error: invalid type: null, expected struct AuthData"},
        // UserInfo
        {"user without picture", read_user, R"({"email":"e","name":"n"})", "ok"},
        {"user as text", read_user, R"("me")", "error: invalid type: string \"me\", expected struct UserInfo"},
        // CacheData
        {"lastSync of 1.0", read_cache, R"({"taskLists":[],"tasks":{},"lastSync":1.0})",
            "error: invalid type: floating point `1.0`, expected i64"},
        {"lastSync of 2^63", read_cache, R"({"taskLists":[],"tasks":{},"lastSync":9223372036854775808})",
            "error: invalid value: integer `9223372036854775808`, expected i64"},
        {"lastSync of null", read_cache, R"({"taskLists":[],"tasks":{},"lastSync":null})",
            "error: invalid type: null, expected i64"},
        {"lastSync of -5", read_cache, R"({"taskLists":[],"tasks":{},"lastSync":-5})",
            R"({"taskLists":[],"tasks":{},"lastSync":-5})"},
        {"lastSync missing", read_cache, R"({"taskLists":[],"tasks":{}})", "error: missing field `lastSync`"},
        {"tasks member of an object", read_cache, R"({"taskLists":[],"tasks":{"l":{}},"lastSync":0})",
            "error: invalid type: map, expected a sequence"},
        {"tasks of a list", read_cache, R"({"taskLists":[],"tasks":[],"lastSync":0})",
            "error: invalid type: sequence, expected a map"},
        {"taskLists of an object", read_cache, R"({"taskLists":{},"tasks":{},"lastSync":0})",
            "error: invalid type: map, expected a sequence"},
        {"faulty member before missing field", read_cache, R"({"tasks":5})",
            "error: invalid type: integer `5`, expected a map"},
        {"held values come back compact and sorted", read_cache,
            R"({"taskLists":[{ "title" : "A", "id" : "l1", "n" : 1.50 }],"tasks":{"l1":[{"z":[],"a":{"y":1,"b":2}}]},"lastSync":3})",
            R"({"taskLists":[{"id":"l1","n":1.5,"title":"A"}],"tasks":{"l1":[{"a":{"b":2,"y":1},"z":[]}]},"lastSync":3})"},
        {"cache list with surplus", read_cache, R"([[],{},0,1])",
            "error: invalid length 4, expected fewer elements in array"},
        // Preferences
        {"without notifications and menuBar", read_preferences,
            R"({"general":{"language":"en","theme":"system","launchAtLogin":false},"shortcuts":{"quickAdd":"a","toggleMainWindow":"b"}})",
            "error: missing field `notifications`"},
        {"general of 7 and no shortcuts", read_preferences,
            R"({"general":7,"notifications":{"enabled":true},"menuBar":{"enabled":true,"showBadge":true,"badgeType":"today"}})",
            "error: invalid type: integer `7`, expected struct GeneralPreferences"},
        {"as lists", read_preferences,
            R"([["en","system",false],["Control+Option+Command+Space","Control+Option+Command+T"],[true],[true,true,"today"]])",
            k_default_preferences},
        {"empty list", read_preferences, "[]", "error: invalid length 0, expected struct Preferences with 4 elements"},
        {"badge type of any text", read_preferences,
            R"({"general":{"language":"xx","theme":"t","launchAtLogin":true,"old":1},"shortcuts":{"quickAdd":"","toggleMainWindow":"\u0001"},"notifications":{"enabled":false},"menuBar":{"enabled":false,"showBadge":false,"badgeType":"weekly"}})",
            R"({"general":{"language":"xx","theme":"t","launchAtLogin":true},"shortcuts":{"quickAdd":"","toggleMainWindow":"\u0001"},"notifications":{"enabled":false},"menuBar":{"enabled":false,"showBadge":false,"badgeType":"weekly"}})"},
        {"language 7 and theme 5", read_general, R"({"theme":5,"language":7,"launchAtLogin":false})",
            "error: invalid type: integer `7`, expected a string"},
        {"launchAtLogin of 1", read_general, R"({"language":"en","theme":"t","launchAtLogin":1})",
            "error: invalid type: integer `1`, expected a boolean"},
        {"notifications list of two", read_notifications, "[true,false]",
            "error: invalid length 2, expected fewer elements in array"},
        {"notifications empty list", read_notifications, "[]",
            "error: invalid length 0, expected struct NotificationPreferences with 1 element"},
    };
    // Each input must parse before it is read; a parse failure stops the case, so the comparison
    // below only ever judges the reader.
    for (auto const& c : cases) {
        auto value = shell::parse_json_text(c.input);
        ASSERT_TRUE(value) << c.name;
        EXPECT_EQ(c.reader(*value), c.expected) << c.name;
    }
}

// Feeds the same inputs to cache_data_from_text and cache_data_from_json. The inputs include
// duplicate keys, escaped key names, wrong types, lastSync at and just past the i64 limits, the
// list form, and values that are not objects.
TEST(Records, TheCacheReadFromTextIsTheCacheReadFromItsValue)
{
    // The text reader gives the parsed reader's failure texts and, when it
    // reads a cache, one whose text parses to the parsed reader's.
    char const* const inputs[] = {
        R"({"taskLists":[{"id":"l1","n":1.50}],"tasks":{"l1":[{"z":[],"a":{"y":1,"b":2}}],"l2":[]},"lastSync":3})",
        R"( { "lastSync" : -5 , "tasks" : { } , "taskLists" : [ ] , "extra" : {"lastSync":"x"} } )",
        R"({"taskLists":[],"tasks":{"l":[1],"l":[2]},"lastSync":0})",
        R"({"taskLists":[],"tasks":{"l":5,"l":[2]},"lastSync":0})",
        R"({"taskLists":[],"tasks":{"l":[2],"l":5},"lastSync":0})",
        R"({"taskLists":[],"tasks":{"l\u0041":[]},"lastSync":0})",
        R"({"task\u004cists":[1],"tasks":{},"lastSync":0})",
        R"({"taskLists":[1],"taskLists":[2],"tasks":{},"lastSync":0})",
        R"({"taskLists":{},"tasks":[],"lastSync":0})",
        R"({"taskLists":[],"tasks":{"l":{}},"lastSync":0})",
        R"({"taskLists":[],"tasks":{},"lastSync":1.0})",
        R"({"taskLists":[],"tasks":{},"lastSync":1e3})",
        R"({"taskLists":[],"tasks":{},"lastSync":-0})",
        R"({"taskLists":[],"tasks":{},"lastSync":9223372036854775807})",
        R"({"taskLists":[],"tasks":{},"lastSync":9223372036854775808})",
        R"({"taskLists":[],"tasks":{},"lastSync":-9223372036854775809})",
        R"({"taskLists":[],"tasks":{},"lastSync":null})",
        R"({"taskLists":[],"tasks":{}})",
        R"({"tasks":5})",
        R"([[],{},0])",
        R"([[],{},0,1])",
        R"("cache")",
        "null",
    };
    // Each input must also pass shell::is_json_text, so both readers start from text already known
    // to be valid JSON.
    for (char const* input : inputs) {
        auto value = shell::parse_json_text(input);
        ASSERT_TRUE(value && shell::is_json_text(input)) << input;
        auto const from_value = cache_data_from_json(*value);
        auto const from_text = cache_data_from_text(input);
        // Both readers must succeed or fail together; on failure their messages must be identical,
        // and continue skips the content checks.
        ASSERT_EQ(from_text.ok(), from_value.ok()) << input;
        if (!from_value) {
            EXPECT_EQ(from_text.error().message, from_value.error().message) << input;
            continue;
        }
        // Success is compared by parsing both written texts back to values, so the comparison does
        // not depend on the byte order of map entries.
        auto const written = shell::parse_json_text(cache_data_to_json(*from_text));
        ASSERT_TRUE(written) << input;
        EXPECT_EQ(*written, *shell::parse_json_text(cache_data_to_json(*from_value))) << input;
        // The sequences are the very texts the parsed reader holds; only the
        // order of the map's entries may differ between two maps.
        EXPECT_EQ(from_text->task_lists, from_value->task_lists) << input;
        // The tasks maps are compared by size and then key by key with at(), which holds whatever
        // order each map iterates in.
        EXPECT_EQ(from_text->tasks.size(), from_value->tasks.size()) << input;
        for (auto const& [list_id, list] : from_value->tasks) {
            ASSERT_TRUE(from_text->tasks.contains(list_id)) << input;
            EXPECT_EQ(from_text->tasks.at(list_id), list) << input;
        }
    }
}

// For the text reader's output: 1.50 is written as 1.5, -0 as 0, and of the two "z" keys only the
// later value 2 is kept. Keys come out sorted, so "n" precedes "title" and "a" precedes "z".
TEST(Records, ACacheReadFromTextIsWrittenInTheRecordsForm)
{
    auto const cache = cache_data_from_text(
        R"({"taskLists":[ {"title":"A","n":1.50} ],"tasks":{"l1":[{"z":1,"a":-0,"z":2}]},"lastSync":3})");
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache_data_to_json(*cache), R"({"taskLists":[{"n":1.5,"title":"A"}],"tasks":{"l1":[{"a":0,"z":2}]},"lastSync":3})");
}

namespace {

// Calls a record command with its arguments as the headless program hands
// them over (a parsed value) or as the desktop program does (the checked text
// of the page's message), and gives the answer's text.
std::string call_record_command(shell::AppHandle app, std::string const& command, std::string const& args, bool as_text)
{
    // The answer callback captures this local by reference, which is sound only because record
    // commands answer before dispatch_invoke returns; the check after dispatch enforces that.
    std::optional<shell::InvokeAnswer> answer;
    shell::Invoke invoke;
    invoke.command = command;
    invoke.window_label = "main";
    if (as_text) {
        // The copy of the argument bytes is owned through a shared_ptr with an array deleter, so
        // the string_view in JsonArgsText points at memory that lives as long as the body, not as
        // long as args.
        std::shared_ptr<char> owner(new char[args.size()], std::default_delete<char[]>());
        std::memcpy(owner.get(), args.data(), args.size());
        shell::JsonArgsText text{owner, std::string_view(owner.get(), args.size())};
        // The text is checked before it is handed over, because the text path stands for a message
        // that has already passed that check.
        EXPECT_TRUE(shell::is_json_text(text.text, text.outline)) << args;
        invoke.body = std::move(text);
    } else {
        invoke.body = *shell::parse_json_text(args);
    }
    invoke.pending = std::make_shared<shell::PendingAnswer>(command, [&](shell::InvokeAnswer a) { answer = a; });
    shell::dispatch_invoke(app, std::move(invoke));
    EXPECT_TRUE(answer) << command << " answers at once";
    // Gives an empty string when no answer came, so callers' comparisons fail instead of
    // dereferencing an empty optional.
    return answer ? answer->text : "";
}

}

// Each case runs twice, once with arguments as parsed values and once as text, and cache_get must
// return the same bytes both times. In the second case 1e2 comes back as 100.0, the duplicate
// "title" keeps "u", and lastSync stays at the default 0.
TEST(CacheCommands, AnswerTheRecordsFormWhicheverWayTheArgumentsCame)
{
    struct Call {
        char const* command;
        std::string args;
    };
    struct Case {
        char const* name;
        std::vector<Call> calls;
        char const* cache;
    };
    Case const cases[] = {
        {"cache_set",
            {{"cache_set",
                R"({"cache":{"taskLists":[ {"title":"A","n":1.50,"id":"l1"} ],"tasks":{"l1":[{"z":1,"a":-0,"z":2,"s":"\u00e9\/"}]},"lastSync":3}})"}},
            "{\"taskLists\":[{\"id\":\"l1\",\"n\":1.5,\"title\":\"A\"}],\"tasks\":{\"l1\":[{\"a\":0,\"s\":\"\xc3\xa9/\","
            "\"z\":2}]},\"lastSync\":3}"},
        {"cache_set_task_lists and cache_set_tasks",
            {{"cache_set_task_lists", R"({"taskLists":[{"b":[1e2, {"y":0,"x":0}],"a":null}]})"},
                {"cache_set_tasks", R"({"listId":"l1","tasks":[ {"title":"t","id":"t1","title":"u"} ]})"}},
            R"({"taskLists":[{"a":null,"b":[100.0,{"x":0,"y":0}]}],"tasks":{"l1":[{"id":"t1","title":"u"}]},"lastSync":0})"},
    };
    for (auto const& c : cases) {
        for (bool const as_text : {false, true}) {
            auto builder = shell::new_app_builder();
            // A fresh AppState with default cache, preferences and auth is built for each run, so
            // the value run and the text run never see each other's writes.
            shell::manage_state(
                builder, std::make_shared<AppState>(cache_data_default(), preferences_default(), auth_data_default()));
            shell::set_invoke_handler(builder, invoke_handler);
            auto app = shell::build_app(std::move(builder), shell::AppContext{});
            ASSERT_TRUE(app) << c.name;
            // Setter commands answer the JSON text "null"; only cache_get shows what they stored.
            for (auto const& call : c.calls)
                EXPECT_EQ(call_record_command(*app, call.command, call.args, as_text), "null") << c.name;
            EXPECT_EQ(call_record_command(*app, "cache_get", "{}", as_text), c.cache)
                << c.name << (as_text ? ", arguments as text" : ", arguments as values");
        }
    }
}

TEST(Records, TextsAreEscapedOnlyWhereNeeded)
{
    AuthData auth;
    // The 15 bytes are q, ", b, \, s, /, DEL, the two bytes of é, and the six control characters.
    auth.access_token = std::string("q\"b\\s/\x7f\xc3\xa9\b\t\n\f\r\x01", 15);
    EXPECT_EQ(auth_data_to_json(auth),
        "{\"accessToken\":\"q\\\"b\\\\s/\x7f\xc3\xa9\\b\\t\\n\\f\\r\\u0001\",\"refreshToken\":null,"
        "\"expiresAt\":null,\"user\":null,\"isDemoMode\":false}");
}

// Eight caches are filled with the same 16 keys, and their written texts are collected in a set.
// More than one distinct text means entry order depends on something set per map, not only on the
// keys. Writing a copy must give its source's text, so copying keeps that order.
TEST(Records, EachEmptyMapHasItsOwnSeed)
{
    // Filled alike, maps with different seeds yield their entries in
    // different orders; over a few maps at least two orders must show.
    std::set<std::string> orders;
    for (int i = 0; i < 8; ++i) {
        auto cache = cache_data_default();
        for (int k = 0; k < 16; ++k)
            cache.tasks.emplace("list-" + std::to_string(k), "[]");
        orders.insert(cache_data_to_json(cache));
        auto copy = cache;
        EXPECT_EQ(cache_data_to_json(copy), cache_data_to_json(cache)) << "a copy keeps the order";
    }
    EXPECT_GT(orders.size(), 1u);
}
