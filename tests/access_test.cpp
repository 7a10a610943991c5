// The resolved capability grant and the access check, as the pages meet them.

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "core/access.hpp"
#include <zorvik/embedded.hpp>

using namespace zorvik;
using shell::Caller;
using shell::PageOrigin;

namespace {

// The four window labels in sorted order; the grant test compares each entry's window list with
// this exact sequence, so both the order and the count must match.
constexpr std::string_view k_windows[] = {"main", "preferences", "quick-add", "tray"};

// Checks a command against the real grant for a page in the given window; the origin defaults to
// local, and only an ok status counts as allowed.
bool allowed(std::string_view name, std::string_view window, PageOrigin origin = PageOrigin::local)
{
    return shell::check_access(context::access_grant(), name, Caller{window, origin}).ok();
}

}

// Every granted command must parse as a service command and carry exactly one entry, for local
// pages of the four windows and no webviews; the per-service counts are tallied on the way.
TEST(CapabilityGrant, ResolvesTo144CommandsOver19ServicesForTheFourWindows)
{
    auto const& grant = context::access_grant();
    std::map<std::string, int> per_service;
    for (auto const& command : grant.allowed) {
        auto name = shell::parse_service_command(command.key);
        ASSERT_TRUE(name) << command.key;
        ++per_service[std::string(name->service)];
        // An ASSERT inside the loop ends the test at the first command with more or fewer than one
        // entry, so the later checks never index past the entries.
        ASSERT_EQ(command.entries.size(), 1u) << command.key;
        auto const& entry = command.entries[0];
        EXPECT_EQ(entry.origin, PageOrigin::local);
        EXPECT_TRUE(std::equal(entry.windows.begin(), entry.windows.end(), std::begin(k_windows), std::end(k_windows)))
            << command.key;
        EXPECT_TRUE(entry.webviews.empty());
    }
    EXPECT_EQ(grant.allowed.size(), 144u);
    // The counts sum to the 144 checked just above: 7+3+1+4+9+2+4+5+22+16+2+8+1+1+14+11+4+4+26 =
    // 144.
    std::map<std::string, int> const expected{
        {"app", 7},
        {"autostart", 3},
        {"deep-link", 1},
        {"event", 4},
        {"fs", 9},
        {"global-shortcut", 2},
        {"http", 4},
        {"image", 5},
        {"menu", 22},
        {"notification", 16},
        {"opener", 2},
        {"path", 8},
        {"resources", 1},
        {"shell", 1},
        {"store", 14},
        {"tray", 11},
        {"updater", 4},
        {"webview", 4},
        {"window", 26},
    };
    EXPECT_EQ(per_service, expected);
    EXPECT_TRUE(grant.denied.empty());

    // Global scopes: fs allows and denies nothing, opener four URL patterns, http none.
    auto const* fs = shell::global_scope(grant, "fs");
    ASSERT_TRUE(fs);
    EXPECT_TRUE(fs->allow.empty());
    EXPECT_TRUE(fs->deny.empty());
    auto const* opener = shell::global_scope(grant, "opener");
    ASSERT_TRUE(opener);
    // Patterns are collected in the grant's order, so the comparison below also fixes that order.
    std::vector<std::string> patterns;
    for (auto const& entry : opener->allow) {
        EXPECT_EQ(entry.field, "url");
        patterns.emplace_back(entry.pattern);
    }
    EXPECT_EQ(patterns, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
    EXPECT_TRUE(opener->deny.empty());
    EXPECT_EQ(shell::global_scope(grant, "http"), nullptr);
    // Only fs and opener have global scopes; http was checked to have none.
    EXPECT_EQ(grant.global_scopes.size(), 2u);
}

TEST(AccessCheck, PagesOfTheFourWindowsOnly)
{
    // Each window may use commands from several services, but only from a local page; the remote
    // check shows the origin is part of the match.
    for (auto window : k_windows) {
        EXPECT_TRUE(allowed("plugin:window|title", window)) << window;
        EXPECT_TRUE(allowed("plugin:event|listen", window)) << window;
        EXPECT_TRUE(allowed("plugin:updater|download_and_install", window)) << window;
        // Granted to local pages only.
        EXPECT_FALSE(allowed("plugin:window|title", window, PageOrigin::remote)) << window;
        // No command that moves windows is granted; the application's own
        // window commands do that job.
        EXPECT_FALSE(allowed("plugin:window|hide", window)) << window;
        EXPECT_FALSE(allowed("plugin:window|close", window)) << window;
        EXPECT_FALSE(allowed("plugin:global-shortcut|unregister_all", window)) << window;
    }
    // Window labels match exactly: a different case, a trailing space, an empty label, "*" or a
    // prefix such as "quick" is refused for every granted command.
    for (auto const& command : context::access_grant().allowed) {
        for (auto other : {"", "Main", "main ", "settings", "*", "quick"})
            EXPECT_FALSE(allowed(command.key, other)) << command.key << " from " << other;
    }
}

TEST(AccessCheck, OnlyTheProgramsOwnOriginIsLocal)
{
    // Local means exactly this origin followed by the end, "/", "#" or a path; any longer host, a
    // port, user information, a shorter host or another scheme is remote.
    constexpr char origin[] = "zorvik-app://localhost";
    for (auto address : {"zorvik-app://localhost", "zorvik-app://localhost/", "zorvik-app://localhost/#/tray",
             "zorvik-app://localhost/index.html?x", "zorvik-app://localhost#/quick-add"})
        EXPECT_EQ(shell::page_origin_of(address, origin), PageOrigin::local) << address;
    for (auto address : {"zorvik-app://localhost.evil", "zorvik-app://localhost.evil/#/tray",
             "zorvik-app://localhostx/", "zorvik-app://localhost:8080/", "zorvik-app://localhost@evil.test/",
             "zorvik-app://local", "https://localhost/", "about:blank", ""})
        EXPECT_EQ(shell::page_origin_of(address, origin), PageOrigin::remote) << address;
}

TEST(AccessCheck, RefusalsNameTheCommand)
{
    // Refusals name the command as it was asked for, even when it is malformed.
    auto status = shell::check_access(context::access_grant(), "plugin:window|hide", Caller{"main"});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "Command plugin:window|hide not allowed by ACL");
    // None of these names is granted: an empty service or command, a wrong case, a trailing space,
    // or a name without the "plugin:" prefix, so each gets the same message with its own text.
    for (auto name : {"plugin:", "plugin:window", "plugin:window|", "plugin:|title", "plugin:Window|title",
             "plugin:window|title ", "window|title"}) {
        auto refused = shell::check_access(context::access_grant(), name, Caller{"main"});
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error().message, "Command " + std::string(name) + " not allowed by ACL");
    }
    // The application's own commands are not service commands and never reach the check.
    EXPECT_FALSE(shell::is_service_command("auth_get"));
    EXPECT_TRUE(shell::is_service_command("plugin:window|title"));
}

// A grant built by hand: both commands are granted to "main", and y is also listed as denied, so
// only x passes; the third field is left empty.
TEST(AccessCheck, DenyListWinsOverTheGrant)
{
    constexpr std::string_view windows[] = {"main"};
    shell::GrantEntry const entry[] = {{PageOrigin::local, windows, {}}};
    shell::GrantedCommand const commands[] = {{"plugin:a|x", entry}, {"plugin:a|y", entry}};
    constexpr std::string_view denied[] = {"plugin:a|y"};
    shell::AccessGrant const grant{commands, denied, {}};
    EXPECT_TRUE(shell::check_access(grant, "plugin:a|x", Caller{"main"}));
    EXPECT_FALSE(shell::check_access(grant, "plugin:a|y", Caller{"main"}));
}

TEST(Scopes, OpenerPatterns)
{
    auto const* opener = shell::global_scope(context::access_grant(), "opener");
    struct Case {
        char const* url;
        bool allowed;
    };
    Case const cases[] = {
        {"https://zorvik.app/privacy", true},
        {"https://", true},
        {"http://127.0.0.1:8787/site", true},
        {"mailto:support@zorvik.app", true},
        {"tel:+123", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"HTTPS://zorvik.app", false},
        {" https://zorvik.app", false},
        {"ftp://example.org", false},
        {"", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(shell::scope_allows(opener, "url", c.url), c.allowed) << c.url;
    // An entry applies only to its own field: the url patterns never allow a path.
    EXPECT_FALSE(shell::scope_allows(opener, "path", "https://x")) << "entries constrain their own field only";
    // The fs scope allows nothing, so every path is refused, and a missing scope refuses
    // everything.
    EXPECT_FALSE(shell::scope_allows(shell::global_scope(context::access_grant(), "fs"), "path", "/tmp/x"));
    EXPECT_FALSE(shell::scope_allows(nullptr, "url", "https://x"));
}

TEST(Scopes, PatternMatching)
{
    struct Case {
        char const* pattern;
        char const* value;
        bool matches;
    };
    // "*" matches any run, including an empty one, and the pattern is anchored at both ends:
    // "a*b*c" fails on "acb" because no "c" follows the "b", and "**" acts like a single "*".
    Case const cases[] = {
        {"*", "", true},
        {"a*", "a", true},
        {"a*c", "abbbc", true},
        {"a*c", "abbbd", false},
        {"*b*", "abc", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "acb", false},
        {"abc", "abcd", false},
        {"", "", true},
        {"", "a", false},
        {"**", "x", true},
    };
    for (auto const& c : cases)
        EXPECT_EQ(shell::scope_pattern_matches(c.pattern, c.value), c.matches) << c.pattern << " ~ " << c.value;
}

TEST(EmbeddedIcons, RawPixelsFromTheCommittedPngs)
{
    // The icons are raw RGBA, four bytes per pixel: 32 × 32 × 4 = 4096 and 128 × 128 × 4 = 65536.
    auto window = context::window_icon();
    EXPECT_EQ(window.width, 32u);
    EXPECT_EQ(window.height, 32u);
    EXPECT_EQ(window.rgba.size(), 4096u);
    auto tray = context::tray_icon();
    EXPECT_EQ(tray.width, 128u);
    EXPECT_EQ(tray.height, 128u);
    EXPECT_EQ(tray.rgba.size(), 65536u);
    // The mark: transparent rounded corners, the blue tile, the white card in the middle.
    auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        // Row-major indexing: the pixel (8, 64) starts at byte (64 × 128 + 8) × 4 = 32800.
        auto const* p = &tray.rgba[(y * tray.width + x) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    // The corner is fully transparent, the tile at (8, 64) is opaque and mostly blue, and the
    // centre is opaque white.
    EXPECT_EQ(pixel(0, 0)[3], 0);
    auto tile = pixel(8, 64);
    EXPECT_EQ(tile[3], 255);
    EXPECT_LT(tile[0], 40);
    EXPECT_GT(tile[2], 180);
    EXPECT_EQ(pixel(64, 64), (std::array<int, 4>{255, 255, 255, 255}));
}
