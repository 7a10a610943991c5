// The 23 commands through the dispatcher, as a page calls them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "driver.hpp"

namespace {

// One scenario for run_cases: input lines go to run_driver in order together with flags, and
// expected must equal, line for line, what after_ready returns. Flags such as "--hold-tasks", or
// "--fail" followed by an operation name, change how the driver runs; an empty list runs it with
// no options.
struct Case {
    char const* name;
    std::vector<std::string> input;
    std::vector<std::string> expected;
    std::vector<std::string> flags{};
    // Answers of asynchronous commands that run side by side may come in any order.
    bool any_order{false};
};

// Each case gets its own run_driver call. With any_order set, both the received and the expected
// lines are sorted before the comparison, so only the set of lines with their counts must match; a
// missing or extra line still fails.
void run_cases(std::vector<Case> const& cases)
{
    for (auto const& c : cases) {
        auto t = run_driver(c.input, c.flags);
        auto lines = t.after_ready();
        auto expected = c.expected;
        if (c.any_order) {
            std::ranges::sort(lines);
            std::ranges::sort(expected);
        }
        EXPECT_EQ(lines, expected) << c.name;
        // Every case here also demands empty standard error, so a scenario that expects text there
        // has to call run_driver directly, as the opener test further down does.
        EXPECT_EQ(t.standard_error, "") << c.name;
    }
}

// Builds the rejection for an argument that did not parse: key and command are wrapped in
// backticks, and rest carries the parser's own message, all inside a JSON string. For example,
// args_error(1, "url", "open_external", "x") gives err_line(1, "\"invalid args `url` for command
// `open_external`: x\"").
std::string args_error(int id, std::string const& key, std::string const& command, std::string const& rest)
{
    return err_line(id, "\"invalid args `" + key + "` for command `" + command + "`: " + rest + "\"");
}

// what describes the refused text, as the cases below use it: "a `file` address" or "a text
// without a scheme".
std::string refused_address(int id, std::string const& what)
{
    return err_line(id, "\"open_external opens only http, https and mailto addresses, not " + what + "\"");
}

// The key appears twice: once as the named key and once inside the message. For example,
// missing_key(3, "url", "open_external") ends in "command open_external missing required key url".
std::string missing_key(int id, std::string const& key, std::string const& command)
{
    return args_error(id, key, command, "command " + command + " missing required key " + key);
}

// A complete preferences record with all four sections. The cases below expect preferences_get to
// return it byte for byte, so the key order written here is also the order expected back.
constexpr char k_prefs_weekly[]
    = R"({"general":{"language":"zh-TW","theme":"dark","launchAtLogin":true},"shortcuts":{"quickAdd":"Control+Option+Command+Space","toggleMainWindow":"Control+Option+Command+T"},"notifications":{"enabled":false},"menuBar":{"enabled":true,"showBadge":false,"badgeType":"weekly"}})";
// A complete sign-in record, including isDemoMode and a user whose picture is null; auth_get must
// return it exactly as it was stored.
constexpr char k_auth[]
    = R"({"accessToken":"tok-123","refreshToken":"ref-456","expiresAt":1700000000000,"user":{"email":"a@b.c","name":"A","picture":null},"isDemoMode":false})";

// value is inserted as raw JSON, so a string value must carry its own quotes: arg("url", "5")
// gives {"url":5}, and arg("url", "\"a\"") gives {"url":"a"}.
std::string arg(char const* key, std::string const& value) { return std::string("{\"") + key + "\":" + value + "}"; }

}

// Each name differs from a real command by case, a trailing space, a missing or extra letter,
// emptiness or a prefix, and each must fail on its own id with "Command <name> not found".
TEST(Dispatcher, NamesMatchExactlyOrAreNotFound)
{
    std::vector<Case> cases;
    int id = 1;
    for (char const* name : {"Auth_get", "auth_get ", "auth_ge", "auth_gets", "", "plugin_auth_get"}) {
        cases.push_back({name, {call(id, name)}, {err_line(id, std::string("\"Command ") + name + " not found\"")}});
        ++id;
    }
    run_cases(cases);
}

// Where a get follows a rejected call, the record it returns is still the default or the earlier
// value. show_notification without arguments names title, not body. Arguments given as an array
// instead of an object are reported as a missing url, and an extra member such as icon is dropped
// from the notification.
TEST(Dispatcher, ArgumentsAreReadInOrderAndARejectedCallChangesNothing)
{
    // In the set_launch_at_login case the tasks are held, and its type error arrives after the
    // answer to call 2, so its argument check is answered only when the held tasks run.
    run_cases({
        {"open_external without url", {call(1, "open_external")}, {missing_key(1, "url", "open_external")}},
        {"open_external url of a number", {call(1, "open_external", arg("url", "5"))},
            {args_error(1, "url", "open_external", "invalid type: integer `5`, expected a string")}},
        {"launch at login with a string",
            {call(1, "set_launch_at_login", arg("enabled", "\"true\"")), call(2, "preferences_get")},
            {ok_line(2, k_default_preferences),
                args_error(
                    1, "enabled", "set_launch_at_login", R"(invalid type: string \"true\", expected a boolean)")},
            {"--hold-tasks"}},
        {"notification without title and body names title", {call(1, "show_notification")},
            {missing_key(1, "title", "show_notification")}},
        {"notification with a third member", {call(1, "show_notification", R"({"title":"T","body":"B","icon":"x"})")},
            {R"({"notified":{"title":"T","body":"B"}})", ok_line(1)}},
        {"notification of empty texts", {call(1, "show_notification", R"({"title":"","body":""})")},
            {R"({"notified":{"title":"","body":""}})", ok_line(1)}},
        {"auth_set without isDemoMode keeps the record",
            {call(1, "auth_set", arg("auth", k_auth)), call(2, "auth_set", arg("auth", R"({"accessToken":"x"})")),
                call(3, "auth_get")},
            {ok_line(1), args_error(2, "auth", "auth_set", "missing field `isDemoMode`"), ok_line(3, k_auth)}},
        {"auth_set with a user without name",
            {call(1, "auth_set", arg("auth", R"({"user":{"email":"e"},"isDemoMode":true})")), call(2, "auth_get")},
            {args_error(1, "auth", "auth_set", "missing field `name`"), ok_line(2, k_empty_auth)}},
        {"auth_set without the argument", {call(1, "auth_set")}, {missing_key(1, "auth", "auth_set")}},
        {"cache_set_tasks with a numeric listId",
            {call(1, "cache_set_tasks", R"({"listId":5,"tasks":{}})"), call(2, "cache_get")},
            {args_error(1, "listId", "cache_set_tasks", "invalid type: integer `5`, expected a string"),
                ok_line(2, k_empty_cache)}},
        {"cache_set_tasks with tasks of an object",
            {call(1, "cache_set_tasks", R"({"listId":"l","tasks":{}})"), call(2, "cache_get")},
            {args_error(1, "tasks", "cache_set_tasks", "invalid type: map, expected a sequence"),
                ok_line(2, k_empty_cache)}},
        {"cache_set_task_lists of null", {call(1, "cache_set_task_lists", arg("taskLists", "null"))},
            {args_error(1, "taskLists", "cache_set_task_lists", "invalid type: null, expected a sequence")}},
        {"arguments that are no object", {call(1, "open_external", "[\"https://x\"]")},
            {missing_key(1, "url", "open_external")}},
    });
}

// open_external's missing-url rejection is one of the late lines, so the argument errors of
// asynchronous commands wait for the held tasks as well.
TEST(Dispatcher, AsynchronousCommandsAnswerAfterTheHandlerReturned)
{
    // Tasks held until the end of input: every synchronous answer comes
    // first, though the asynchronous calls were made before.
    auto t = run_driver(
        {call(1, "start_oauth"), call(2, "get_app_version"), call(3, "open_external"), call(4, "auth_get")},
        {"--hold-tasks"});
    auto lines = t.after_ready();
    // Five lines come back for four calls, because start_oauth adds an "opened" line besides its
    // ok.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], ok_line(2, "\"0.9.1\""));
    EXPECT_EQ(lines[1], ok_line(4, k_empty_auth));
    // Only the first two positions are fixed. The three late lines are sorted on both sides, since
    // the held tasks may finish in any order.
    std::vector<std::string> later(lines.begin() + 2, lines.end());
    std::sort(later.begin(), later.end());
    std::vector<std::string> expected{
        R"({"opened":"https://api.zorvik.app/api/auth/google"})", ok_line(1), missing_key(3, "url", "open_external")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(later, expected);
}

TEST(RecordCommands, StoreAndAnswerTheRecords)
{
    // The input has spaces and unordered keys inside its objects. cache_out shows the stored form:
    // compact, with the keys of each inner object sorted (id, title; due, id, title), while the
    // top level stays taskLists, tasks, lastSync.
    std::string const cache_in
        = R"({"cache":{"taskLists":[ {"title" : "Inbox", "id":"l1"} ],"tasks":{"l1":[{"title":"x","due":"2026-01-02T00:00:00.000Z","id":"t1"}]},"lastSync":42}})";
    std::string const cache_out
        = R"({"taskLists":[{"id":"l1","title":"Inbox"}],"tasks":{"l1":[{"due":"2026-01-02T00:00:00.000Z","id":"t1","title":"x"}]},"lastSync":42})";
    // In the preferences cases, the emit line lists main, tray and preferences once the
    // preferences window is open, and it comes before the ok of the preferences_set that caused
    // it. A rejected set and preferences_reset emit nothing, and a failed emission still stores
    // the record and answers ok.
    std::string const prefs_arg = arg("preferences", k_prefs_weekly);
    // In the cache cases, a second cache_set_tasks for the same listId replaces the first, and
    // task items may be any JSON value. An empty listId on an empty cache creates the key "". The
    // value 1.50 comes back as 1.5, because numbers are written anew.
    run_cases({
        {"cache_set then cache_get is compact and sorted", {call(1, "cache_set", cache_in), call(2, "cache_get")},
            {ok_line(1), ok_line(2, cache_out)}},
        {"cache_set_tasks twice keeps one entry",
            {call(1, "cache_set", cache_in), call(2, "cache_set_tasks", R"({"listId":"l1","tasks":[1]})"),
                call(3, "cache_set_tasks", R"({"listId":"l1","tasks":[2,"two"]})"), call(4, "cache_get")},
            {ok_line(1), ok_line(2), ok_line(3),
                ok_line(4, R"({"taskLists":[{"id":"l1","title":"Inbox"}],"tasks":{"l1":[2,"two"]},"lastSync":42})")}},
        {"cache_set_tasks with an empty id",
            {call(1, "cache_set_tasks", R"({"listId":"","tasks":[]})"), call(2, "cache_get")},
            {ok_line(1), ok_line(2, R"({"taskLists":[],"tasks":{"":[]},"lastSync":0})")}},
        {"cache_set_task_lists keeps tasks and lastSync",
            {call(1, "cache_set", cache_in), call(2, "cache_set_task_lists", R"({"taskLists":[null,true,1.50]})"),
                call(3, "cache_get")},
            {ok_line(1), ok_line(2),
                ok_line(3,
                    R"({"taskLists":[null,true,1.5],"tasks":{"l1":[{"due":"2026-01-02T00:00:00.000Z","id":"t1","title":"x"}]},"lastSync":42})")}},
        {"cache_clear leaves auth",
            {call(1, "auth_set", arg("auth", k_auth)), call(2, "cache_set", cache_in), call(3, "cache_clear"),
                call(4, "cache_get"), call(5, "auth_get")},
            {ok_line(1), ok_line(2), ok_line(3), ok_line(4, k_empty_cache), ok_line(5, k_auth)}},
        {"auth_clear leaves the cache",
            {call(1, "cache_set", cache_in), call(2, "auth_set", arg("auth", k_auth)), call(3, "auth_clear"),
                call(4, "auth_get"), call(5, "cache_get")},
            {ok_line(1), ok_line(2), ok_line(3), ok_line(4, k_empty_auth), ok_line(5, cache_out)}},
        {"preferences_set emits to every window before its answer",
            {call(1, "open_preferences"), call(2, "preferences_set", prefs_arg, "preferences"),
                call(3, "preferences_get", "{}", "tray")},
            {ok_line(1), emit_line("preferences-changed", k_prefs_weekly, R"(["main","tray","preferences"])"),
                ok_line(2), ok_line(3, k_prefs_weekly)}},
        {"a refused preferences_set emits nothing",
            {call(1, "preferences_set",
                 arg("preferences",
                     R"({"general":{"language":"en","theme":"system","launchAtLogin":false},"shortcuts":{"quickAdd":"a","toggleMainWindow":"b"},"notifications":{"enabled":true}})")),
                call(2, "preferences_get")},
            {args_error(1, "preferences", "preferences_set", "missing field `menuBar`"),
                ok_line(2, k_default_preferences)}},
        {"preferences_reset tells nobody",
            {call(1, "preferences_set", prefs_arg), call(2, "preferences_reset"), call(3, "preferences_get")},
            {emit_line("preferences-changed", k_prefs_weekly, k_all_windows), ok_line(1), ok_line(2),
                ok_line(3, k_default_preferences)}},
        {"a failed emission still stores", {call(1, "preferences_set", prefs_arg), call(2, "preferences_get")},
            {ok_line(1), ok_line(2, k_prefs_weekly)}, {"--fail", "emit_to_all:preferences-changed"}},
    });
}

TEST(RecordCommands, SyncTimeIsTheWallClockInMilliseconds)
{
    using namespace std::chrono;
    // Milliseconds since the epoch, the same unit the stored lastSync is compared in.
    auto const now = [] { return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count(); };
    auto const before = now();
    // cache_update_sync_time on an empty cache leaves the lists and tasks empty, as the prefix
    // below requires.
    auto t = run_driver({call(1, "cache_update_sync_time"), call(2, "cache_get"),
        call(3, "cache_set", R"({"cache":{"taskLists":[],"tasks":{},"lastSync":-5}})"), call(4, "cache_get")});
    auto const after = now();
    auto lines = t.after_ready();
    ASSERT_EQ(lines.size(), 4u);
    std::string const prefix = R"({"id":2,"ok":{"taskLists":[],"tasks":{},"lastSync":)";
    // rfind with position 0 returns 0 only when the line starts with prefix.
    ASSERT_EQ(lines[1].rfind(prefix, 0), 0u) << lines[1];
    // stoll reads the leading digits and stops at the closing "}}", so the number needs no further
    // trimming.
    auto const stored = std::stoll(lines[1].substr(prefix.size()));
    // before and after bracket the whole driver run, so any time set during it falls in between.
    EXPECT_GE(stored, before);
    EXPECT_LE(stored, after);
    // A negative lastSync given to cache_set is stored and returned unchanged.
    EXPECT_EQ(lines[3], ok_line(4, R"({"taskLists":[],"tasks":{},"lastSync":-5})"));
}

TEST(SystemCommands, OpenerNotificationsLaunchAtLoginAndLogout)
{
    // A non-empty cache, so that logout's emptying is visible in cache_get.
    std::string const cache_in = R"({"cache":{"taskLists":[1],"tasks":{"a":[]},"lastSync":9}})";
    // Scheme matching accepts "HTTPS", and a space in the path is handed over unchanged. A leading
    // space counts as having no scheme. Logout emits before its own ok, and a failing logout
    // emission still answers ok. A failed enable of launch at login leaves the preferences at
    // their defaults.
    run_cases({
        {"version", {call(1, "get_app_version")}, {ok_line(1, "\"0.9.1\"")}},
        {"start_oauth twice opens twice", {call(1, "start_oauth"), call(2, "start_oauth")},
            {R"({"opened":"https://api.zorvik.app/api/auth/google"})", ok_line(1),
                R"({"opened":"https://api.zorvik.app/api/auth/google"})", ok_line(2)},
            {}, true},
        {"open_external hands over web and mail addresses",
            {call(1, "open_external", arg("url", "\"HTTPS://example.test/a b\"")),
                call(2, "open_external", arg("url", "\"mailto:someone@example.test\"")),
                call(3, "open_external", arg("url", "\"http://example.test\""))},
            {R"({"opened":"HTTPS://example.test/a b"})", ok_line(1), R"({"opened":"mailto:someone@example.test"})",
                ok_line(2), R"({"opened":"http://example.test"})", ok_line(3)},
            {}, true},
        {"open_external opens nothing else",
            {call(1, "open_external", arg("url", "\"file:///etc/passwd\"")),
                call(2, "open_external", arg("url", "\"javascript:alert(1)\"")),
                call(3, "open_external", arg("url", "\"not a web address\"")),
                call(4, "open_external", arg("url", "\" https://example.test\"")),
                call(5, "open_external", arg("url", "\"tel:+15550100\""))},
            {refused_address(1, "a `file` address"), refused_address(2, "a `javascript` address"),
                refused_address(3, "a text without a scheme"), refused_address(4, "a text without a scheme"),
                refused_address(5, "a `tel` address")},
            {}, true},
        {"a failing notification service", {call(1, "show_notification", R"({"title":"a","body":"b"})")},
            {err_line(1, "\"show_system_notification failed: injected failure\"")},
            {"--fail", "show_system_notification"}},
        {"disable launch at login", {call(1, "set_launch_at_login", arg("enabled", "false"))},
            {R"({"autostart":{"enabled":false,"args":["--minimized"]}})", ok_line(1)}},
        {"launch at login leaves the preferences",
            {call(1, "set_launch_at_login", arg("enabled", "true")), call(2, "preferences_get")},
            {ok_line(2, k_default_preferences), err_line(1, "\"enable_launch_at_login failed: injected failure\"")},
            {"--hold-tasks", "--fail", "enable_launch_at_login"}},
        {"logout empties the cache and the sign-in record, tells every window first",
            {call(1, "cache_set", cache_in), call(2, "auth_set", arg("auth", k_auth)), call(3, "perform_logout"),
                call(4, "cache_get"), call(5, "auth_get")},
            {ok_line(1), ok_line(2), emit_line("logout", "null", k_all_windows), ok_line(3), ok_line(4, k_empty_cache),
                ok_line(5, k_empty_auth)}},
        {"logout with an empty cache and a failing emission", {call(1, "perform_logout")}, {ok_line(1)},
            {"--fail", "emit_to_all:logout"}},
    });
}

TEST(SystemCommands, AFailingOpenerIsARejectionAndStandardErrorSaysWhyWithoutTheAddress)
{
    // The page shows only "Login failed", or that a link could not be
    // opened; standard error says why, and never gives the address.
    auto const sign_in = run_driver({call(1, "start_oauth")}, {"--fail", "open_with_system"});
    EXPECT_EQ(sign_in.after_ready(), std::vector<std::string>{err_line(1, "\"open_with_system failed: injected failure\"")});
    EXPECT_EQ(sign_in.standard_error,
        "Login failed: the sign-in page could not be opened: open_with_system failed: injected failure\n");
    auto const link = run_driver(
        {call(1, "open_external", arg("url", "\"https://example.test/?key=secret\""))}, {"--fail", "open_with_system"});
    EXPECT_EQ(link.after_ready(), std::vector<std::string>{err_line(1, "\"open_with_system failed: injected failure\"")});
    EXPECT_EQ(link.standard_error, "Could not open a link: open_with_system failed: injected failure\n");
}

TEST(WindowCommands, OpenCloseShowAndHideByLabel)
{
    // The window list expected whenever exactly one preferences window exists after main and tray.
    std::string const with_prefs
        = windows_line({{"main", true, false}, {"tray", false, false}, {"preferences", true, true}});
    // Input lines that are not calls, such as {"windows":true} and {"close_requested":"..."}, go
    // to the driver as they are. The windows request is answered by a windows_line after the oks.
    // Failures of show, hide and focus still give ok, while a failed build gives an error and no
    // preferences window.
    run_cases({
        {"open_preferences twice makes one window",
            {call(1, "open_preferences"), call(2, "open_preferences"), R"({"windows":true})"},
            {ok_line(1), ok_line(2), with_prefs}},
        {"after its close a new one",
            {call(1, "open_preferences"), R"({"close_requested":"preferences"})", call(2, "open_preferences"),
                R"({"windows":true})"},
            {ok_line(1), ok_line(2), with_prefs}},
        {"close_preferences closes it",
            {call(1, "open_preferences"), call(2, "close_preferences"), R"({"windows":true})"},
            {ok_line(1), ok_line(2), windows_line({{"main", true, false}, {"tray", false, false}})}},
        {"close_preferences without the window", {call(1, "close_preferences")}, {ok_line(1)}},
        {"close_quick_add before it exists", {call(1, "close_quick_add"), R"({"windows":true})"},
            {ok_line(1), windows_line({{"main", true, true}, {"tray", false, false}})}},
        {"open_main_window after the close button",
            {R"({"close_requested":"main"})", call(1, "open_main_window", "{}", "tray"), R"({"windows":true})"},
            {ok_line(1), windows_line({{"main", true, true}, {"tray", false, false}})}},
        {"errors of show and hide are dropped", {call(1, "open_main_window"), call(2, "close_tray_window")},
            {ok_line(1), ok_line(2)}, {"--fail", "show_window", "--fail", "hide_window", "--fail", "focus_window"}},
        {"a preferences window that cannot be built", {call(1, "open_preferences"), R"({"windows":true})"},
            {err_line(1, "\"build_window failed for preferences: injected failure\""),
                windows_line({{"main", true, true}, {"tray", false, false}})},
            {"--fail", "build_window:preferences"}},
    });
}
