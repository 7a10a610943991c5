// Start-up: the services in order, the managed records, the windows, the
// menu-bar icons, the shortcuts, and every start-up failure.

#include <gtest/gtest.h>

#include "driver.hpp"

namespace {

constexpr char k_services[]
    = R"(["opener","shell","notification","global-shortcut","store","autostart","fs","http","deep-link","updater"])";

std::string ready_line(std::string const& windows, std::string const& shortcuts)
{
    return std::string(R"({"ready":{"services":)") + k_services + R"(,"windows":)" + windows
        + R"(,"trays":[{"template":true,"menu":[]},{"template":false,"menu":["show","quit"]}],"shortcuts":)" + shortcuts
        + R"(,"listening":["main-view-shown","deep-link://new-url","preferences-changed"]}})";
}

constexpr char k_both_shortcuts[] = R"(["Control+Option+Command+Space","Control+Option+Command+T"])";

}

TEST(Startup, ReadyWithServicesWindowsIconsShortcutsAndEmptyRecords)
{
    auto t = run_driver({call(1, "cache_get"), call(2, "auth_get"), call(3, "preferences_get"), R"({"windows":true})"});
    EXPECT_EQ(t.ready(), ready_line(k_all_windows, k_both_shortcuts));
    EXPECT_EQ(t.after_ready(),
        (std::vector<std::string>{
            ok_line(1, k_empty_cache),
            ok_line(2, k_empty_auth),
            ok_line(3, k_default_preferences),
            windows_line({{"main", true, true}, {"tray", false, false}}),
        }));
    EXPECT_EQ(t.standard_error, "");
    EXPECT_EQ(t.exit_code, 0);
}

TEST(Startup, FatalFailuresEndTheProcessBeforeAnythingIsShown)
{
    struct Case {
        char const* fault;
        char const* message;
    };
    Case const cases[] = {
        {"spawn_named_thread", "unable to create thread with 8MiB stack: "},
        {"build_app", "error while building application: "},
        {"build_window:main", "Failed to setup app: "},
        {"new_menu_item:quit", "Failed to setup app: "},
        {"new_menu_item:show", "Failed to setup app: "},
        {"new_menu", "Failed to setup app: "},
        {"build_tray", "Failed to setup app: "},
    };
    for (auto const& c : cases) {
        auto t = run_driver({call(1, "auth_get")}, {"--fail", c.fault});
        EXPECT_EQ(t.lines, std::vector<std::string>{}) << c.fault;
        EXPECT_EQ(t.standard_error.rfind(c.message, 0), 0u) << c.fault << ": " << t.standard_error;
        EXPECT_EQ(std::count(t.standard_error.begin(), t.standard_error.end(), '\n'), 1) << c.fault;
        EXPECT_NE(t.exit_code, 0) << c.fault;
    }
}

TEST(Startup, SurvivableFailuresAreWrittenOnceAndSetupGoesOn)
{
    struct Case {
        char const* fault;
        std::string windows;
        std::string shortcuts;
        char const* message;
    };
    Case const cases[] = {
        {"register_shortcut:Control+Option+Command+Space", k_all_windows, "[]", "Failed to setup global shortcuts: "},
        {"register_shortcut:Control+Option+Command+T", k_all_windows, R"(["Control+Option+Command+Space"])",
            "Failed to setup global shortcuts: "},
        {"build_window:tray", R"(["main"])", k_both_shortcuts, "Failed to create tray window: "},
    };
    for (auto const& c : cases) {
        auto t = run_driver({}, {"--fail", c.fault});
        EXPECT_EQ(t.ready(), ready_line(c.windows, c.shortcuts)) << c.fault;
        EXPECT_EQ(t.standard_error.rfind(c.message, 0), 0u) << c.fault << ": " << t.standard_error;
        EXPECT_EQ(std::count(t.standard_error.begin(), t.standard_error.end(), '\n'), 1) << c.fault;
        EXPECT_EQ(t.exit_code, 0) << c.fault;
    }
}

TEST(Startup, WithoutATrayWindowClicksDoNothingAndNothingRecreatesIt)
{
    auto t = run_driver(
        {R"({"tray":{"button":"left","state":"released"}})", R"({"windows":true})"}, {"--fail", "build_window:tray"});
    EXPECT_EQ(t.after_ready(), std::vector<std::string>{windows_line({{"main", true, true}})});
}

TEST(Startup, TheLaunchAgentCarriesOnlyTheMinimizedArgument)
{
    auto t = run_driver({call(1, "set_launch_at_login", R"({"enabled":true})")});
    EXPECT_EQ(t.after_ready(),
        (std::vector<std::string>{R"({"autostart":{"enabled":true,"args":["--minimized"]}})", ok_line(1)}));
}
