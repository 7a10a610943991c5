// Tray icons under a real tray host (trayer) on a private X server, clicked
// with xdotool at the place where the host embedded them.
#include <gtest/gtest.h>

#include "services_test_support.hpp"
#include "tray/services_compat.hpp"
#include "tray/tray_icon.hpp"

#include <chrono>

using namespace zorvik::gtk;

namespace {

// The deadline ends only a failing run; on a loaded machine the tray host can
// take seconds to embed and place an icon.
template<typename Predicate>
bool pump_until(Predicate done, int milliseconds = 30000)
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

// Where the icon made `index`-th is once the host has placed it: the host
// moves icons while it makes room for each, and a click at a place read
// before that lands beside the icon or on its neighbour.
bool placed(std::size_t index, GdkRectangle& area)
{
    return pump_until([&] { return tray_icon_area(index, area); });
}

int click(std::size_t index, int button)
{
    GdkRectangle area{};
    if (!placed(index, area))
        return -1;
    return zorvik::test::run("xdotool mousemove " + std::to_string(area.x + area.width / 2) + " "
        + std::to_string(area.y + area.height / 2) + " click " + std::to_string(button));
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

    GdkRectangle area{}, first{};
    ASSERT_TRUE(placed(1, area) && placed(0, first)) << "trayer places both icons";
    EXPECT_NE(first.x, area.x) << "the two icons sit side by side";

    ASSERT_EQ(click(1, 1), 0);
    ASSERT_TRUE(pump_until([&] { return seen.size() == 2; }));
    ASSERT_EQ(click(1, 2), 0);
    ASSERT_TRUE(pump_until([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"left-pressed", "left-released", "middle-pressed", "middle-released"}));

    // A right click opens the menu; the first entry is chosen with the keyboard.
    seen.clear();
    ASSERT_EQ(click(1, 3), 0);
    ASSERT_TRUE(pump_until([&] { return tray_menu_shown(1); }));
    ASSERT_EQ(zorvik::test::run("xdotool key Down Return"), 0);
    ASSERT_TRUE(pump_until([&] { return seen.size() >= 2 && seen.back() == "menu:show"; }));
    EXPECT_EQ(seen.front(), "right-pressed");

    // Clicking the handler-less icon does nothing at all: the events of both
    // icons come in one queue, so once a later click on the other icon is
    // reported, whatever the first click caused has been handled.
    seen.clear();
    ASSERT_EQ(click(0, 1), 0);
    ASSERT_EQ(click(1, 2), 0);
    ASSERT_TRUE(pump_until([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"middle-pressed", "middle-released"}));
}

}
