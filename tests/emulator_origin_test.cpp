// The emulator origin that a development build may be started with: which
// texts count as one, and that a release build ignores the variable whatever
// it holds, in its context and in the sign-in page that start_oauth opens; its
// update service speaks https only.

#include <cstdlib>

#include <gtest/gtest.h>

#include <zorvik/context.hpp>

#include "driver.hpp"

namespace {

using zorvik::config::emulator_origin_from;

// Sets the variable for one test and removes it afterwards.
struct EmulatorOriginVariable {
    explicit EmulatorOriginVariable(char const* value) { setenv(zorvik::config::EMULATOR_ORIGIN_VARIABLE, value, 1); }
    ~EmulatorOriginVariable() { unsetenv(zorvik::config::EMULATOR_ORIGIN_VARIABLE); }
    EmulatorOriginVariable(EmulatorOriginVariable const&) = delete;
    EmulatorOriginVariable& operator=(EmulatorOriginVariable const&) = delete;
};

}

TEST(EmulatorOrigin, OnlyLoopbackWithANumericPortCounts)
{
    for (char const* origin : {"http://127.0.0.1:1", "http://127.0.0.1:8787", "http://127.0.0.1:65535"})
        EXPECT_EQ(emulator_origin_from(origin), origin) << origin;
    for (char const* text : {"", "http://127.0.0.1", "http://127.0.0.1:", "http://127.0.0.1:0", "http://127.0.0.1:08787",
             "http://127.0.0.1:65536", "http://127.0.0.1:123456", "http://127.0.0.1:8787/", "http://127.0.0.1:8787/x",
             "http://127.0.0.1:87a", "http://127.0.0.1:8787'", "https://127.0.0.1:8787", "http://localhost:8787",
             "http://127.0.0.2:8787", "http://127.0.0.1.evil:8787", "HTTP://127.0.0.1:8787", " http://127.0.0.1:8787"})
        EXPECT_EQ(emulator_origin_from(text), std::nullopt) << text;
}

TEST(EmulatorOrigin, AReleaseBuildIgnoresTheVariable)
{
    if constexpr (zorvik::config::DEVELOPMENT_BUILD)
        GTEST_SKIP() << "this tree is a development build; the end-to-end roads show that it honours the variable";
    EmulatorOriginVariable const variable("http://127.0.0.1:41234");
    EXPECT_EQ(zorvik::config::run_time_emulator_origin(), std::nullopt);
    EXPECT_EQ(zorvik::config::web_service_base_url(), zorvik::settings::WEB_SERVICE_BASE_URL);
    auto const context = zorvik::config::generate_context();
    EXPECT_TRUE(context.page_scripts.empty());
    EXPECT_EQ(context.updater.endpoints,
        std::vector<std::string>{std::string(zorvik::settings::WEB_SERVICE_BASE_URL) + zorvik::config::UPDATE_ENDPOINT_PATH});
    // Only a development build's update service speaks plain http (to its
    // emulator on loopback).
    EXPECT_EQ(context.updater.transport, zorvik::shell::UpdateTransport::https);

    auto const t = run_driver({call(1, "start_oauth")});
    EXPECT_EQ(t.after_ready(),
        (std::vector<std::string>{
            std::string(R"({"opened":")") + zorvik::settings::WEB_SERVICE_BASE_URL + R"(/api/auth/google"})", ok_line(1)}));
    EXPECT_EQ(t.standard_error, "");
}
