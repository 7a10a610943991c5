// The native handlers: the menu-bar icon and its menu, the main window's
// close and reopen, the global shortcuts and the URL-scheme callback.

#include <gtest/gtest.h>

#include "driver.hpp"

namespace {

// Each k_windows input is answered by one windows_line in the expected output, so it records the
// window state at that point in the input.
constexpr char k_windows[] = R"({"windows":true})";
// A left-button release on the tray icon. It is the only tray event these cases expect to change
// anything, and each one flips the tray window between shown and hidden.
constexpr char k_left_release[] = R"({"tray":{"button":"left","state":"released"}})";

// One scenario: the input lines in order, and the exact output lines expected after the ready
// point, in order.
struct Case {
    char const* name;
    std::vector<std::string> input;
    std::vector<std::string> expected;
};

// Runs each case in its own run_driver call, so no state carries over between cases. A case fails
// on any output difference or on any text on standard error, and the failure carries its name.
void run_cases(std::vector<Case> const& cases)
{
    for (auto const& c : cases) {
        auto t = run_driver(c.input);
        EXPECT_EQ(t.after_ready(), c.expected) << c.name;
        EXPECT_EQ(t.standard_error, "") << c.name;
    }
}

// The window state with no events. The flags follow the case names: main is shown and focused, and
// the tray window exists but is hidden. Cases that should change nothing expect exactly this.
std::string const k_initial = windows_line({{"main", true, true}, {"tray", false, false}});
// After one left release, the tray window takes focus from main, which stays shown.
std::string const k_tray_shown = windows_line({{"main", true, false}, {"tray", true, true}});

}

TEST(TrayIcon, OnlyALeftReleaseTogglesTheTrayWindow)
{
    // A press, a right or middle click, a double click and pointer movement must all leave
    // k_initial. close_tray_window is answered with ok_line(1), and a later release shows the tray
    // again. After a close request on the tray, the list holds only main, and a release brings
    // nothing back.
    run_cases({
        {"left press alone", {R"({"tray":{"button":"left","state":"pressed"}})", k_windows}, {k_initial}},
        {"left release shows and focuses", {k_left_release, k_windows}, {k_tray_shown}},
        {"second left release hides", {k_left_release, k_left_release, k_windows},
            {windows_line({{"main", true, false}, {"tray", false, false}})}},
        {"right click",
            {R"({"tray":{"button":"right","state":"pressed"}})", R"({"tray":{"button":"right","state":"released"}})",
                k_windows},
            {k_initial}},
        {"middle click", {R"({"tray":{"button":"middle","state":"released"}})", k_windows}, {k_initial}},
        {"double click and pointer",
            {R"({"tray":{"kind":"double-click","button":"left"}})", R"({"tray":{"kind":"enter","button":"left"}})",
                R"({"tray":{"kind":"move","button":"left"}})", R"({"tray":{"kind":"leave","button":"left"}})",
                k_windows},
            {k_initial}},
        {"close_tray_window then a click shows it again",
            {k_left_release, call(1, "close_tray_window"), k_left_release, k_windows}, {ok_line(1), k_tray_shown}},
        {"a closed tray window is not created again", {R"({"close_requested":"tray"})", k_left_release, k_windows},
            {windows_line({{"main", true, true}})}},
    });
}

TEST(TrayMenu, ShowBringsBackTheMainWindowAndQuitEnds)
{
    // "show" after closing main brings back k_initial, shown and focused. With the tray window up,
    // show focuses main and leaves the tray visible but unfocused. Both quit items print only the
    // exit line, and the auth_get call queued after them gets no answer.
    run_cases({
        {"show after closing main", {R"({"close_requested":"main"})", k_windows, R"({"menu":"show"})", k_windows},
            {windows_line({{"main", false, false}, {"tray", false, false}}), k_initial}},
        {"show leaves the tray window alone", {k_left_release, R"({"menu":"show"})", k_windows},
            {windows_line({{"main", true, true}, {"tray", true, false}})}},
        {"unknown item", {R"({"menu":"other"})", k_windows}, {k_initial}},
        {"quit", {R"({"menu":"quit"})", call(1, "auth_get")}, {R"({"exit":0})"}},
        {"standard menu quit", {R"({"app_menu":"quit"})", call(1, "auth_get")}, {R"({"exit":0})"}},
    });
    // With an empty fault, *fault is the terminating zero, so the run gets no arguments. With
    // request_exit made to fail, quit must still exit with code 0 and print the same single line.
    for (auto const* fault : {"", "request_exit"}) {
        auto t = run_driver(
            {R"({"menu":"quit"})"}, *fault ? std::vector<std::string>{"--fail", fault} : std::vector<std::string>{});
        EXPECT_EQ(t.exit_code, 0) << fault;
        EXPECT_EQ(t.after_ready(), std::vector<std::string>{R"({"exit":0})"}) << fault;
    }
}

TEST(MainWindow, CloseHidesItAndReopenShowsItOnlyWhenNothingIsVisible)
{
    // Main neither shown nor focused, tray hidden: what closing main leaves behind.
    std::string const hidden = windows_line({{"main", false, false}, {"tray", false, false}});
    // Closing main hides it, yet auth_get is still answered. Reopen shows main again only when
    // hasVisibleWindows is false. Closing preferences and then main leaves main and tray listed,
    // with preferences gone from the list.
    run_cases({
        {"close hides, the page stays", {R"({"close_requested":"main"})", k_windows, call(1, "auth_get")},
            {hidden, ok_line(1, k_empty_auth)}},
        {"reopen without visible windows",
            {R"({"close_requested":"main"})", R"({"reopen":{"hasVisibleWindows":false}})", k_windows}, {k_initial}},
        {"reopen with a visible window",
            {R"({"close_requested":"main"})", R"({"reopen":{"hasVisibleWindows":true}})", k_windows}, {hidden}},
        {"closing preferences keeps the others",
            {call(1, "open_preferences"), R"({"close_requested":"preferences"})", R"({"close_requested":"main"})",
                k_windows},
            {ok_line(1), hidden}},
    });
}

TEST(GlobalShortcuts, QuickAddOpensAndTheSecondTogglesMain)
{
    // The quick-add combination. Press and release arrive as separate events, and only a press
    // acts.
    constexpr char space_down[] = R"({"shortcut":"Control+Option+Command+Space","state":"pressed"})";
    constexpr char space_up[] = R"({"shortcut":"Control+Option+Command+Space","state":"released"})";
    // The toggle-main combination; the cases only ever press it.
    constexpr char t_down[] = R"({"shortcut":"Control+Option+Command+T","state":"pressed"})";
    // Quick-add appears shown and focused, and main loses focus but stays shown.
    std::string const with_quick_add
        = windows_line({{"main", true, false}, {"tray", false, false}, {"quick-add", true, true}});
    // The first press adds one quick-add entry, and later presses reuse it instead of adding
    // another. close_quick_add hides it, and the next press shows the same entry again. T hides a
    // visible main and otherwise shows and focuses it, even after the close button. New shortcut
    // texts in preferences are broadcast as preferences-changed, yet Control+Shift+K stays inert
    // and the fixed combination still opens quick-add.
    run_cases({
        {"first press creates quick-add centred, on top, focused", {space_down, k_windows}, {with_quick_add}},
        {"second press keeps it shown and focused", {space_down, R"({"menu":"show"})", space_down, k_windows},
            {with_quick_add}},
        {"release does nothing", {space_up, k_windows}, {k_initial}},
        {"close_quick_add hides, the next press shows the same window",
            {space_down, call(1, "close_quick_add"), k_windows, space_down, k_windows},
            {ok_line(1), windows_line({{"main", true, false}, {"tray", false, false}, {"quick-add", false, false}}),
                with_quick_add}},
        {"T hides visible main", {t_down, k_windows}, {windows_line({{"main", false, false}, {"tray", false, false}})}},
        {"T twice shows and focuses it again", {t_down, t_down, k_windows}, {k_initial}},
        {"T after the close button", {R"({"close_requested":"main"})", t_down, k_windows}, {k_initial}},
        {"unregistered combinations",
            {R"({"shortcut":"Control+Shift+Space","state":"pressed"})",
                R"({"shortcut":"Control+Option+Command+Q","state":"pressed"})", k_windows},
            {k_initial}},
        {"preferences texts are never applied",
            {call(1, "preferences_set",
                 std::string(R"({"preferences":)")
                     + R"({"general":{"language":"en","theme":"system","launchAtLogin":false},"shortcuts":{"quickAdd":"Control+Shift+K","toggleMainWindow":"Control+Shift+M"},"notifications":{"enabled":true},"menuBar":{"enabled":true,"showBadge":true,"badgeType":"today"}}})"),
                R"({"shortcut":"Control+Shift+K","state":"pressed"})", space_down, k_windows},
            {emit_line("preferences-changed",
                 R"({"general":{"language":"en","theme":"system","launchAtLogin":false},"shortcuts":{"quickAdd":"Control+Shift+K","toggleMainWindow":"Control+Shift+M"},"notifications":{"enabled":true},"menuBar":{"enabled":true,"showBadge":true,"badgeType":"today"}})",
                 k_all_windows),
                ok_line(1), with_quick_add}},
    });
}

TEST(GlobalShortcuts, AQuickAddWindowThatCannotBeBuiltIsTriedAgainSilently)
{
    // With the quick-add build made to fail, the press adds no window entry and writes nothing to
    // standard error.
    auto t = run_driver({R"({"shortcut":"Control+Option+Command+Space","state":"pressed"})", k_windows},
        {"--fail", "build_window:quick-add"});
    EXPECT_EQ(t.after_ready(), std::vector<std::string>{k_initial});
    EXPECT_EQ(t.standard_error, "");
}

// Wraps payload_json as the string value of the deep_link key, putting a backslash before each
// quote and backslash. The payload ["a"] becomes {"deep_link":"[\"a\"]"}.
std::string deep_link(std::string const& payload_json)
{
    std::string quoted = "\"";
    for (char c : payload_json) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return R"({"deep_link":)" + quoted + "\"}";
}

std::string opened(std::string const& payload) { return emit_line("deep-link://new-url", payload, k_all_windows); }
// The expected line for one accepted sign-in callback. The URL is quoted as-is, with no escaping.
std::string callback(std::string const& url) { return emit_line("oauth-callback", "\"" + url + "\"", k_all_windows); }

// The sign-in page that start_oauth opens, and its answer; with --hold-tasks
// both come after everything else.
std::string const k_sign_in_page = R"({"opened":"https://api.zorvik.app/api/auth/google"})";
// Written to standard error once for each callback refused because no sign-in is pending. The
// duplicate-spelling case therefore expects it twice.
std::string const k_no_sign_in
    = "Refused a sign-in callback: no sign-in that this program started is pending\n";
// Written once for each URL whose path only begins with, or goes on past, the callback path.
std::string const k_lookalike = "Refused a sign-in callback: its path is not the callback's\n";

TEST(DeepLink, OnlySignInCallbacksReachThePagesAsOauthCallback)
{
    // The first callback is taken and ends the sign-in, so the second is refused with
    // k_no_sign_in.
    std::string const two
        = R"(["zorvik://oauth/callback?access_token=a1&refresh_token=r1&expires_in=60","zorvik://oauth/callback?access_token=a2"])";
    // A callback next to a text that is no URL. No callback is emitted, only the non-URL is
    // forwarded, and nothing is written to standard error.
    std::string const mixed = R"(["zorvik://oauth/callback?access_token=a","not a url"])";
    // The scheme is in capitals; it is accepted, and the URL is emitted with the scheme
    // lower-cased.
    std::string const upper = R"(["ZORVIK://oauth/callback?access_token=a"])";
    // A different host, path and scheme: none of them is a callback, so all three are forwarded
    // unchanged.
    std::string const others
        = R"(["zorvik://other/callback?x=1","zorvik://oauth/other","https://zorvik.app/oauth/callback"])";
    // A bare string instead of an array: nothing at all is emitted.
    std::string const not_array = R"("zorvik://oauth/callback?access_token=a")";
    // A capital host and a path with dot segments both count as the callback. The first is taken
    // with its host kept as written, and the second is refused because the sign-in has already
    // ended.
    std::string const spelt = R"(["ZORVIK://OAUTH/callback?access_token=a","zorvik://oauth/x/../callback?access_token=b"])";
    // A plain URL beside a callback, used when no sign-in is pending so the two are handled apart.
    std::string const beside = R"(["zorvik://open/list?id=1","zorvik://oauth/callback?access_token=a"])";
    // Starts a sign-in. Because every case runs with --hold-tasks, its sign-in page line and
    // ok_line(1) come after all other output.
    std::string const start = call(1, "start_oauth");
    struct Case {
        char const* name;
        std::vector<std::string> input;
        std::vector<std::string> expected;
        // Empty by default, for cases that expect nothing on standard error.
        std::string standard_error{};
    };
    // A callback reaches the pages as "oauth-callback" once taken, and in no
    // event at all otherwise: "deep-link://new-url" carries only the other
    // URLs to them.
    Case const cases[] = {
        {"one sign-in takes the first of two callbacks", {start, deep_link(two)},
            {callback("zorvik://oauth/callback?access_token=a1&refresh_token=r1&expires_in=60"), k_sign_in_page,
                ok_line(1)},
            k_no_sign_in},
        {"one text that is no URL spoils the event", {start, deep_link(mixed)},
            {opened(R"(["not a url"])"), k_sign_in_page, ok_line(1)}},
        {"a capital scheme is lower-cased and matches", {start, deep_link(upper)},
            {callback("zorvik://oauth/callback?access_token=a"), k_sign_in_page, ok_line(1)}},
        {"a capital host and a path with dot segments are the callback too", {start, deep_link(spelt)},
            {callback("zorvik://OAUTH/callback?access_token=a"), k_sign_in_page, ok_line(1)}, k_no_sign_in},
        {"other hosts and paths are ignored", {start, deep_link(others)}, {opened(others), k_sign_in_page, ok_line(1)}},
        {"not an array", {start, deep_link(not_array)}, {k_sign_in_page, ok_line(1)}},
        {"callbacks reach hidden windows and show none",
            {R"({"close_requested":"main"})", start, deep_link(upper), k_windows},
            {callback("zorvik://oauth/callback?access_token=a"),
                windows_line({{"main", false, false}, {"tray", false, false}}), k_sign_in_page, ok_line(1)}},
        // Login forgery: any web page can open a URL of our scheme.
        {"a callback that no sign-in asked for", {deep_link(upper)}, {}, k_no_sign_in},
        {"no spelling of it that no sign-in asked for", {deep_link(spelt)}, {}, k_no_sign_in + k_no_sign_in},
        {"the other URLs beside a refused callback", {deep_link(beside)}, {opened(R"(["zorvik://open/list?id=1"])")},
            k_no_sign_in},
        {"a sign-out ends the sign-in", {start, call(2, "perform_logout"), deep_link(upper)},
            {emit_line("logout", "null", k_all_windows), ok_line(2), k_sign_in_page, ok_line(1)}, k_no_sign_in},
        {"a path that only begins like the callback's",
            {start, deep_link(R"(["zorvik://oauth/callbackEVIL?access_token=a","zorvik://oauth/callback/x?access_token=b"])"),
                deep_link(upper)},
            {callback("zorvik://oauth/callback?access_token=a"), k_sign_in_page, ok_line(1)},
            k_lookalike + k_lookalike},
    };
    for (auto const& c : cases) {
        auto t = run_driver(c.input, {"--hold-tasks"});
        EXPECT_EQ(t.after_ready(), c.expected) << c.name;
        EXPECT_EQ(t.standard_error, c.standard_error) << c.name;
        // Standard error must never contain access_token, so refused callbacks are reported
        // without their URL.
        EXPECT_EQ(t.standard_error.find("access_token"), std::string::npos) << c.name;
    }
    // Text after the array makes the payload invalid JSON, and the run prints nothing at all.
    auto invalid = run_driver({R"({"deep_link":"[\"zorvik://oauth/callback\"] trailing"})"});
    EXPECT_EQ(invalid.after_ready(), std::vector<std::string>{}) << "a payload that is no JSON reaches no page";
}

TEST(DeepLink, AFailedEmissionIsIgnoredAndTheRestStillHandled)
{
    // The second callback is still looked at (and refused: the first ended
    // the sign-in, though its emission failed).
    auto t = run_driver({call(1, "start_oauth"),
                            R"({"deep_link":"[\"zorvik://oauth/callback?a\",\"zorvik://oauth/callback?b\"]"})",
                            call(2, "auth_get")},
        {"--hold-tasks", "--fail", "emit_to_all:oauth-callback"});
    // No oauth-callback line appears, because its emission failed. auth_get still answers with
    // k_empty_auth, and the held start_oauth output comes last.
    EXPECT_EQ(t.after_ready(), (std::vector<std::string>{ok_line(2, k_empty_auth), k_sign_in_page, ok_line(1)}));
    // Only the second callback is refused, so the message appears once.
    EXPECT_EQ(t.standard_error, k_no_sign_in);
}
