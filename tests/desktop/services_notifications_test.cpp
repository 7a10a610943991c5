// System notifications on a private session bus: delivered to a real daemon
// (dunst), and refused with the bus's own text when nothing serves them.
#include <gtest/gtest.h>

#include "notifications/notifications_libnotify.hpp"
#include "services_test_support.hpp"

#include <cstdio>

using namespace zorvik::gtk;

namespace {

std::string output_of(std::string const& command)
{
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (auto n = std::fread(buffer, 1, sizeof buffer, pipe))
            text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

TEST(Notifications, AreDeliveredToTheDaemon)
{
    auto shown = show_system_notification("Zorvik", "Task due", "Buy milk <b>today</b>");
    ASSERT_TRUE(shown) << shown.error().message;
    // An empty title and body are a notification too.
    EXPECT_TRUE(show_system_notification("Zorvik", "", ""));
    ASSERT_EQ(zorvik::test::run("dunstctl close-all && sleep 0.2"), 0);
    auto history = output_of("dunstctl history");
    EXPECT_NE(history.find("Task due"), std::string::npos) << history;
    EXPECT_NE(history.find("Buy milk"), std::string::npos) << history;
}

TEST(Notifications, WithoutAServiceAreRefusedWithItsText)
{
    auto shown = show_system_notification("Zorvik", "Task due", "Buy milk");
    ASSERT_FALSE(shown);
    EXPECT_NE(shown.error().message.find("org.freedesktop.Notifications"), std::string::npos) << shown.error().message;
}

}
