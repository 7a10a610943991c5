// The update check's offline half: the endpoint template, version order and the
// server's release description.
#include "updater/updater_release.hpp"

#include <gtest/gtest.h>

using namespace zorvik::services;

TEST(UpdateEndpoint, FillsAllThreePlaceholders)
{
    EXPECT_EQ(fill_endpoint(
                  "https://api.example/api/update/{{target}}/{{arch}}/{{current_version}}", "linux", "x86_64", "0.9.1"),
        "https://api.example/api/update/linux/x86_64/0.9.1");
    EXPECT_EQ(fill_endpoint("{{arch}}-{{arch}}", "linux", "aarch64", "1"), "aarch64-aarch64");
    EXPECT_EQ(update_target(), "linux");
}

TEST(UpdateVersions, CompareBySemanticVersionRules)
{
    struct Case {
        char const* a;
        char const* b;
        int order;
    } const cases[] = {
        {"0.9.10", "0.9.9", 1},
        {"0.9.1", "0.9.1", 0},
        {"1.0.0", "0.99.99", 1},
        {"1.0.0-beta", "1.0.0", -1},
        {"1.0.0-beta.2", "1.0.0-beta.11", -1},
        {"1.0.0-alpha", "1.0.0-alpha.1", -1},
        {"1.0.0-1", "1.0.0-a", -1},
        {"1.0.0+build.7", "1.0.0", 0},
    };
    for (auto const& c : cases) {
        auto order = compare_semver(c.a, c.b);
        ASSERT_TRUE(order) << c.a << " " << c.b;
        EXPECT_EQ(order.value() < 0 ? -1 : (order.value() > 0 ? 1 : 0), c.order) << c.a << " vs " << c.b;
    }
    for (char const* bad : {"1.0", "01.0.0", "1.0.0-", "x.y.z", ""})
        EXPECT_FALSE(compare_semver(bad, "0.9.1")) << bad;
}

TEST(UpdateAnswer, OffersOnlyANewerWellFormedRelease)
{
    auto const newer = R"({"version":"v1.0.0","notes":"New","pub_date":"2026-01-01T00:00:00Z",
                          "url":"https://dl.example/zorvik","signature":"c2ln"})";
    auto offered = read_release_answer(200, newer, "0.9.1");
    ASSERT_TRUE(offered) << offered.error().message;
    ASSERT_TRUE(offered.value().has_value());
    EXPECT_EQ(offered.value()->version, "1.0.0");
    EXPECT_EQ(offered.value()->url, "https://dl.example/zorvik");
    EXPECT_EQ(offered.value()->notes, "New");

    struct Case {
        char const* name;
        long status;
        char const* body;
        char const* error; // nullptr: no update and no failure
    } const cases[] = {
        {"no content", 204, "", nullptr},
        {"same version", 200, R"({"version":"0.9.1","url":"https://x/y","signature":"s"})", nullptr},
        {"older version", 200, R"({"version":"0.9.0","url":"https://x/y","signature":"s"})", nullptr},
        {"server error", 500, "oops", "status 500"},
        {"not json", 200, "<html>", "not a JSON object"},
        {"no signature", 200, R"({"version":"1.0.0","url":"https://x/y"})", "`signature`"},
        {"file address", 200, R"({"version":"1.0.0","url":"file:///bin/sh","signature":"s"})", "not an http"},
        {"bad version", 200, R"({"version":"soon","url":"https://x/y","signature":"s"})", "invalid version"},
        {"notes not text", 200, R"({"version":"1.0.0","url":"https://x/y","signature":"s","notes":3})", "`notes`"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = read_release_answer(c.status, c.body, "0.9.1");
        if (!c.error) {
            ASSERT_TRUE(answer) << answer.error().message;
            EXPECT_FALSE(answer.value().has_value());
        } else {
            ASSERT_FALSE(answer);
            EXPECT_NE(answer.error().message.find(c.error), std::string::npos) << answer.error().message;
        }
    }
}

TEST(UpdateAddress, ABuildFetchesHttpsAndOnlyADevelopmentBuildItsLoopbackEmulator)
{
    using zorvik::shell::UpdateTransport;
    struct Case {
        char const* url;
        bool release; // taken by a release build
        bool development; // taken by a development build
    } const cases[] = {
        {"https://dl.example/zorvik-1.0.0", true, true},
        {"https://127.0.0.1:8443/zorvik", true, true},
        {"http://127.0.0.1:8787/download/zorvik-1.0.0", false, true},
        {"http://127.0.0.1/download", false, true},
        {"http://127.0.0.1:8787", false, true},
        {"http://127.0.0.1:8787?x=1", false, true},
        {"http://dl.example/zorvik-1.0.0", false, false},
        {"http://127.0.0.1.dl.example/zorvik", false, false},
        {"http://127.0.0.1:8787@dl.example/zorvik", false, false},
        {"http://127.0.0.1@dl.example/zorvik", false, false},
        {"http://127.0.0.1:/zorvik", false, false},
        {"http://127.0.0.1:123456/zorvik", false, false},
        {"http://localhost:8787/zorvik", false, false},
        {"http://[::1]:8787/zorvik", false, false},
        {"ftp://dl.example/zorvik", false, false},
        {"file:///usr/bin/zorvik", false, false},
        {"", false, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        auto const release = check_update_address(c.url, UpdateTransport::https, "the address");
        auto const development = check_update_address(c.url, UpdateTransport::https_or_loopback_http, "the address");
        EXPECT_EQ(release.ok(), c.release);
        EXPECT_EQ(development.ok(), c.development);
        if (!release)
            EXPECT_EQ(release.error().message, "the address is not an https address");
        if (!development)
            EXPECT_EQ(
                development.error().message, "the address is neither an https address nor plain http to 127.0.0.1");
    }
}
