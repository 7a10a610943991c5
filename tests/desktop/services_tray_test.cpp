// Tray icons under a real tray host (trayer) on a private X server, clicked
// with xdotool at the place where the host embedded them.
#include <gtest/gtest.h>

#include "services_compat.hpp"
#include "services_test_support.hpp"
#include "tray_icon.hpp"

#include <chrono>

using namespace zorvik::gtk;

namespace {

template<typename Predicate>
bool pump_until(Predicate done, int milliseconds = 3000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        g_usleep(2000);
    }
    return done();
}

TrayIconSettings square(TrayImage image)
{
    TrayIconSettings entry;
    entry.width = entry.height = 32;
    entry.image = image;
    for (int i = 0; i < 32 * 32; ++i)
        entry.rgba.insert(entry.rgba.end(), {0, 0x7a, 0xff, 0xff});
    return entry;
}

std::string xdotool_click_at(GdkRectangle const& area, int button)
{
    return "xdotool mousemove " + std::to_string(area.x + area.width / 2) + " "
        + std::to_string(area.y + area.height / 2) + " click " + std::to_string(button);
}

TEST(TrayIcons, ClicksReportButtonsAndStatesAndTheRightButtonOpensTheMenu)
{
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    // Pixels that do not match the size are refused.
    auto wrong = square(TrayImage::colour);
    wrong.rgba.pop_back();
    EXPECT_FALSE(add_tray_icon(wrong));

    std::vector<std::string> seen;
    ASSERT_TRUE(add_tray_icon(square(TrayImage::template_image)));
    auto entry = square(TrayImage::colour);
    entry.menu = {{"show", "Show Zorvik"}, {"quit", "Quit Zorvik"}};
    entry.on_click = [&](TrayClick click) {
        seen.push_back(std::string(click.kind == TrayClickKind::double_click ? "double-" : "")
            + (click.button == TrayButton::left         ? "left"
                    : click.button == TrayButton::right ? "right"
                                                        : "middle")
            + (click.state == TrayButtonState::pressed ? "-pressed" : "-released"));
    };
    entry.on_menu_item = [&](std::string const& id) { seen.push_back("menu:" + id); };
    ASSERT_TRUE(add_tray_icon(std::move(entry)));
    ASSERT_TRUE(pump_until([] { return tray_icons_embedded(); })) << "trayer embeds both icons";

    GdkRectangle area{};
    ASSERT_TRUE(pump_until([&] { return tray_icon_area(1, area) && area.width > 0; }));
    GdkRectangle first{};
    ASSERT_TRUE(tray_icon_area(0, first));
    EXPECT_NE(first.x, area.x) << "the two icons sit side by side";

    ASSERT_EQ(zorvik::test::run(xdotool_click_at(area, 1)), 0);
    ASSERT_TRUE(pump_until([&] { return seen.size() == 2; }));
    ASSERT_EQ(zorvik::test::run(xdotool_click_at(area, 2)), 0);
    ASSERT_TRUE(pump_until([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"left-pressed", "left-released", "middle-pressed", "middle-released"}));

    // A right click opens the menu; the first entry is chosen with the keyboard.
    seen.clear();
    ASSERT_EQ(zorvik::test::run(xdotool_click_at(area, 3)), 0);
    ASSERT_TRUE(pump_until([&] { return tray_menu_shown(1); }));
    ASSERT_EQ(zorvik::test::run("xdotool key Down Return"), 0);
    ASSERT_TRUE(pump_until([&] { return seen.size() >= 2 && seen.back() == "menu:show"; }));
    EXPECT_EQ(seen.front(), "right-pressed");

    // Clicking the handler-less icon does nothing at all.
    seen.clear();
    ASSERT_EQ(zorvik::test::run(xdotool_click_at(first, 1)), 0);
    pump_until([] { return false; }, 300);
    EXPECT_TRUE(seen.empty());
}

}
