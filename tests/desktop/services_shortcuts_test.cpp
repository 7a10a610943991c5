// Global key grabs on a private X server, pressed with xdotool.
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "services_test_support.hpp"
#include "shortcuts/shortcuts_x11.hpp"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <chrono>

using namespace zorvik::gtk;

namespace {

unsigned const k_all = X11Modifier::control | X11Modifier::alt | X11Modifier::super;

// Lets GTK read X events until `done` holds or `limit` has passed; the
// default limit only catches a hang, so a busy machine does not reach it.
template<typename Predicate>
bool pump_until(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        g_usleep(2000);
    }
    return done();
}

// The span in which an event that must not come is looked for. Nothing
// marks that the server has nothing more to send, so it is a fixed span: on
// a busy machine it proves less, and it never fails a sound grab.
constexpr std::chrono::milliseconds absence_window{1000};

void pump_for(std::chrono::milliseconds span)
{
    pump_until([] { return false; }, span);
}

class ShortcutsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display"; }
};

TEST_F(ShortcutsTest, PressAndReleaseReachTheHandlerAlsoWithLocksOn)
{
    std::vector<KeyState> seen;
    auto grabbed = grab_x11_combination(
        {k_all, XK_space, "Control+Alt+Super+Space"}, [&](KeyState state) { seen.push_back(state); });
    ASSERT_TRUE(grabbed) << grabbed.error().message;

    ASSERT_EQ(zorvik::test::run("xdotool key ctrl+alt+super+space"), 0);
    ASSERT_TRUE(pump_until([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector{KeyState::pressed, KeyState::released}));

    // Num Lock and Caps Lock on: the combination still works.
    seen.clear();
    ASSERT_EQ(zorvik::test::run("xdotool key Num_Lock Caps_Lock && xdotool key ctrl+alt+super+space "
                                "&& xdotool key Num_Lock Caps_Lock"),
        0);
    ASSERT_TRUE(pump_until([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.front(), KeyState::pressed);

    // The key alone, or with fewer modifiers, is not the combination.
    seen.clear();
    ASSERT_EQ(zorvik::test::run("xdotool key space ctrl+alt+space"), 0);
    pump_for(absence_window);
    EXPECT_TRUE(seen.empty());
}

TEST_F(ShortcutsTest, AReleaseAfterTheModifiersWentUpStillArrives)
{
    std::vector<KeyState> seen;
    ASSERT_TRUE(
        grab_x11_combination({k_all, XK_t, "Control+Alt+Super+T"}, [&](KeyState state) { seen.push_back(state); }));
    ASSERT_EQ(zorvik::test::run("xdotool keydown ctrl+alt+super+t keyup ctrl keyup alt keyup super keyup t"), 0);
    ASSERT_TRUE(pump_until([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector{KeyState::pressed, KeyState::released}));
}

TEST_F(ShortcutsTest, AHeldCombinationIsOnePressUntilItsRelease)
{
    std::vector<KeyState> seen;
    ASSERT_TRUE(
        grab_x11_combination({k_all, XK_w, "Control+Alt+Super+W"}, [&](KeyState state) { seen.push_back(state); }));
    // Held past the server's auto-repeat delay, the key repeats its press.
    ASSERT_EQ(
        zorvik::test::run("xdotool keydown ctrl+alt+super+w sleep 1.5 keyup w keyup super keyup alt keyup ctrl"), 0);
    ASSERT_TRUE(pump_until([&] { return seen.size() >= 2; }));
    pump_for(absence_window);
    EXPECT_EQ(seen, (std::vector{KeyState::pressed, KeyState::released}));

    // The next physical press counts again.
    seen.clear();
    ASSERT_EQ(zorvik::test::run("xdotool key ctrl+alt+super+w"), 0);
    ASSERT_TRUE(pump_until([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector{KeyState::pressed, KeyState::released}));
}

TEST_F(ShortcutsTest, APressWhoseReleaseWasLostDoesNotHoldUpTheNextPress)
{
    std::vector<KeyState> seen;
    ASSERT_TRUE(
        grab_x11_combination({k_all, XK_e, "Control+Alt+Super+E"}, [&](KeyState state) { seen.push_back(state); }));
    ASSERT_EQ(zorvik::test::run("xdotool keydown ctrl+alt+super+e"), 0);
    ASSERT_TRUE(pump_until([&] { return seen.size() == 1; }));
    // The grab that would bring the release back ends while the keys are
    // down, as when a grab of the program's own (a menu, a drag) takes the
    // keyboard and lets it go: the release goes to another window.
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    ASSERT_EQ(zorvik::test::run("xdotool keyup e keyup super keyup alt keyup ctrl"), 0);
    pump_for(absence_window);
    ASSERT_EQ(seen, (std::vector{KeyState::pressed})) << "the release was expected to be lost";

    // The next press, once the keys have been up for longer than the
    // server waits before it repeats a held key, is a press of its own.
    ASSERT_EQ(zorvik::test::run("sleep 1 && xdotool key ctrl+alt+super+e"), 0);
    ASSERT_TRUE(pump_until([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen, (std::vector{KeyState::pressed, KeyState::released, KeyState::pressed, KeyState::released}));
}

TEST_F(ShortcutsTest, ACombinationHeldByAnotherClientFailsAtOnce)
{
    // A second connection is another client as far as the server is concerned.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    KeyCode q = XKeysymToKeycode(other, XK_q);
    XGrabKey(other, q, ControlMask | Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    int calls = 0;
    auto grabbed = grab_x11_combination(
        {X11Modifier::control | X11Modifier::alt, XK_q, "Control+Alt+Q"}, [&](KeyState) { ++calls; });
    ASSERT_FALSE(grabbed);
    EXPECT_EQ(grabbed.error().message, "Control+Alt+Q is already taken by another program");

    // Once the other client lets go, the same combination can be taken: the
    // failed attempt left nothing half-grabbed behind.
    XCloseDisplay(other);
    EXPECT_TRUE(grab_x11_combination(
        {X11Modifier::control | X11Modifier::alt, XK_q, "Control+Alt+Q"}, [&](KeyState) { ++calls; }));
}

}
