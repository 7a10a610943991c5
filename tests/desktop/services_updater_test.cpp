// The update service end to end against a loopback server, with packages and
// keys made by the real minisign tool.
#include "services_http_server.hpp"
#include "services_test_support.hpp"
#include "updater/updater_fetch.hpp"
#include "updater/updater_minisign.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

using namespace zorvik::services;
using zorvik::test::base64;
using zorvik::test::LoopbackServer;
using zorvik::test::quote;
using zorvik::test::read_file;
using zorvik::test::run;
using zorvik::test::TempDir;
using zorvik::test::write_file;

namespace {

// How a package is signed: with key `key`, as the file `file_name` (whose
// name minisign's default trusted comment carries), or with `comment` as
// the trusted comment instead when one is given.
struct Signing {
    std::string key{"release"};
    std::string file_name{"zorvik-1.0.0"};
    std::string comment{};
    bool legacy{false};
};

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GE(sodium_init(), 0);
        for (char const* name : {"release", "other"})
            ASSERT_EQ(run("minisign -G -W -f -p " + quote(dir / (std::string(name) + ".pub")) + " -s "
                          + quote(dir / (std::string(name) + ".key")) + " >/dev/null 2>&1"),
                0);
        std::filesystem::create_directories(downloads);
        config.endpoint_template = server.base_url() + "/api/update/{{target}}/{{arch}}/{{current_version}}";
        config.public_key = base64(read_file(dir / "release.pub"));
        config.current_version = "0.9.1";
        config.timeout_seconds = 5;
        // The server is plain http on loopback, as a development build's emulator.
        config.transport = zorvik::shell::UpdateTransport::https_or_loopback_http;
    }

    // Publishes a package on the server, signed as `signing` says; answers the
    // release description that offers it as version `offered`.
    std::string publish(std::string const& content, Signing const& signing = {}, std::string const& offered = "1.0.0")
    {
        auto const signed_dir = dir / "signed";
        std::filesystem::create_directories(signed_dir);
        auto package = signed_dir / signing.file_name;
        write_file(package, content);
        EXPECT_EQ(
            run("minisign -S " + std::string(signing.legacy ? "-l " : "") + "-s " + quote(dir / (signing.key + ".key"))
                + " -x " + quote(dir / "package.minisig") + " -m " + quote(package)
                + (signing.comment.empty() ? "" : " -t " + quote(signing.comment)) + " >/dev/null 2>&1"),
            0);
        std::filesystem::remove(package);
        server.answer("/download/zorvik-" + offered, {200, content});
        return nlohmann::json{{"version", offered}, {"notes", "Better"},
            {"url", server.base_url() + "/download/zorvik-" + offered},
            {"signature", base64(read_file(dir / "package.minisig"))}}
            .dump();
    }

    std::optional<ReleaseDescription> check()
    {
        auto checked = check_for_update(config);
        EXPECT_TRUE(checked) << checked.error().message;
        return checked ? checked.value() : std::nullopt;
    }

    TempDir dir;
    std::filesystem::path downloads{dir / "downloads"};
    // Where the check asks, as the configured template fills it.
    std::string const endpoint{"/api/update/linux/" + std::string(update_arch()) + "/0.9.1"};
    LoopbackServer server;
    UpdaterConfig config;
};

TEST_F(UpdaterTest, TheCheckFillsTheTemplateAndReadsTheDescription)
{
    server.answer(endpoint, {200, publish("new program")});
    auto release = check();
    ASSERT_TRUE(release.has_value());
    EXPECT_EQ(release->version, "1.0.0");
    EXPECT_EQ(release->notes, "Better");
    EXPECT_EQ(server.requested(), (std::vector<std::string>{endpoint}));

    server.answer(endpoint, {204, ""});
    EXPECT_FALSE(check().has_value());

    server.answer(endpoint, {503, "busy"});
    auto refused = check_for_update(config);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("status 503"), std::string::npos);
}

TEST_F(UpdaterTest, AReleaseSignedAsItsVersionIsCheckedDownloadedVerifiedAndInstalled)
{
    // The forms of a trusted comment that tie the package to the offered
    // 1.0.0: minisign's default comment of a file named after the release,
    // with or without the usual suffixes, or a version field.
    struct Case {
        char const* name;
        Signing signing;
    };
    Case const cases[] = {
        {"file name", {.file_name = "zorvik-1.0.0"}},
        {"file name with the architecture", {.file_name = "zorvik-1.0.0-x86_64"}},
        {"file name with target, architecture and extension", {.file_name = "zorvik-1.0.0-linux-x86_64.AppImage"}},
        {"version field", {.file_name = "package", .comment = "timestamp:1\tversion:1.0.0"}},
        {"legacy signature of a named file", {.file_name = "zorvik-1.0.0-aarch64", .legacy = true}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(endpoint, {200, publish("#!/bin/sh\necho new\n", c.signing)});
        auto release = check();
        ASSERT_TRUE(release.has_value());
        auto file = download_update(config, *release, downloads);
        ASSERT_TRUE(file) << file.error().message;
        EXPECT_EQ(read_file(file.value()), "#!/bin/sh\necho new\n");

        auto program = dir / "bin-zorvik";
        write_file(program, "old program");
        auto installed = install_update(config, *release, file.value(), program);
        ASSERT_TRUE(installed) << installed.error().message;
        EXPECT_EQ(read_file(program), "#!/bin/sh\necho new\n");
        EXPECT_EQ(std::filesystem::status(program).permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::owner_exec);
        EXPECT_TRUE(std::filesystem::is_empty(downloads));
    }
}

TEST_F(UpdaterTest, AnOldReleaseOfferedAsANewOneIsRefusedAtEveryStep)
{
    // Whoever answers the endpoint offers 99.0.0 and points at a package
    // that the release key genuinely signed, but not as 99.0.0.
    struct Case {
        char const* name;
        Signing signing;
        char const* reason;
    };
    Case const cases[] = {
        {"minisign's default comment of a name without a version", {.file_name = "zorvik"},
            "names no version, so it is not taken as the offered 99.0.0"},
        {"a name that is not the program's", {.file_name = "package"}, "names no version"},
        {"a comment of other words", {.comment = "release build for everyone"}, "names no version"},
        {"the name of an older release", {.file_name = "zorvik-0.9.0-x86_64"},
            "signed as version 0.9.0, not the offered 99.0.0"},
        {"the version field of an older release", {.comment = "timestamp:1\tversion:0.9.0"},
            "signed as version 0.9.0, not the offered 99.0.0"},
        {"a version field that contradicts the name",
            {.file_name = "zorvik-99.0.0", .comment = "version:0.9.0\tfile:zorvik-99.0.0"}, "signed as version 0.9.0"},
    };
    auto program = dir / "bin-zorvik";
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(program, "old program");
        server.answer(endpoint, {200, publish("#!/bin/sh\necho old\n", c.signing, "99.0.0")});

        // The check offers what the endpoint says; it has no package yet.
        auto release = check();
        ASSERT_TRUE(release.has_value());
        EXPECT_EQ(release->version, "99.0.0");

        // The download is refused and leaves nothing behind.
        auto file = download_update(config, *release, downloads);
        ASSERT_FALSE(file);
        EXPECT_NE(file.error().message.find(c.reason), std::string::npos) << file.error().message;
        EXPECT_NE(file.error().message.find("refused and deleted"), std::string::npos) << file.error().message;
        EXPECT_TRUE(std::filesystem::is_empty(downloads));

        // Installing the package without the download's check is refused too,
        // and the program stays as it was.
        auto placed = downloads / "zorvik-99.0.0";
        write_file(placed, "#!/bin/sh\necho old\n");
        auto installed = install_update(config, *release, placed, program);
        ASSERT_FALSE(installed);
        EXPECT_NE(installed.error().message.find(c.reason), std::string::npos) << installed.error().message;
        EXPECT_EQ(read_file(program), "old program");
        std::filesystem::remove(placed);
    }
}

TEST_F(UpdaterTest, ARefusedPackageLeavesNothingBehind)
{
    struct Case {
        char const* name;
        std::function<ReleaseDescription()> release;
        char const* reason;
    };
    Case const cases[] = {
        {"tampered package",
            [&] {
                auto release = read_release_answer(200, publish("good"), "0.9.1").value().value();
                server.answer("/download/zorvik-1.0.0", {200, "evil"});
                return release;
            },
            "does not match its content"},
        {"signed with another key",
            [&] { return read_release_answer(200, publish("good", {.key = "other"}), "0.9.1").value().value(); },
            "different key"},
        {"malformed signature",
            [&] {
                auto release = read_release_answer(200, publish("good"), "0.9.1").value().value();
                release.signature = base64("untrusted comment: x\nRWQ=\ntrusted comment: t\nAAAA\n");
                return release;
            },
            "malformed"},
        {"stalled half-way",
            [&] {
                auto release = read_release_answer(200, publish("good"), "0.9.1").value().value();
                server.answer("/download/zorvik-1.0.0", {200, "good", false, 2});
                return release;
            },
            "less than one byte a second"},
        {"larger than the limit, as its length says",
            [&] { return read_release_answer(200, publish(std::string(2000, 'x')), "0.9.1").value().value(); },
            "larger than 1024 bytes"},
        {"larger than the limit, with no length stated",
            [&] {
                auto release = read_release_answer(200, publish(std::string(2000, 'x')), "0.9.1").value().value();
                server.answer("/download/zorvik-1.0.0", {200, std::string(2000, 'x'), true});
                return release;
            },
            "larger than 1024 bytes"},
        {"an old release offered as a new one",
            [&] {
                return read_release_answer(200, publish("old", {.comment = "timestamp:1 version:0.9.0"}), "0.9.1")
                    .value()
                    .value();
            },
            "signed as version 0.9.0, not the offered 1.0.0"},
        {"package missing",
            [&] {
                auto release = read_release_answer(200, publish("good"), "0.9.1").value().value();
                server.answer("/download/zorvik-1.0.0", {404, "gone"});
                return release;
            },
            "download failed"},
    };
    // Small limits, so that a stall and an oversized package show quickly.
    config.stall_seconds = 1;
    config.package_limit = 1024;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = download_update(config, c.release(), downloads);
        ASSERT_FALSE(file);
        EXPECT_NE(file.error().message.find(c.reason), std::string::npos) << file.error().message;
        EXPECT_TRUE(std::filesystem::is_empty(downloads)) << "the refused download is gone";
    }
}

TEST_F(UpdaterTest, ThePackageIsVerifiedAgainAsItIsPutInPlace)
{
    auto release = read_release_answer(200, publish("#!/bin/sh\necho new\n", {.comment = "version:1.0.0"}), "0.9.1")
                       .value()
                       .value();
    auto program = dir / "bin-zorvik";
    struct Case {
        char const* name;
        std::function<void(std::filesystem::path const&)> after_download;
        char const* reason;
    };
    Case const cases[] = {
        {"replaced after its check",
            [](auto const& file) { write_file(file, "#!/bin/sh\necho evil\n"); }, "does not match its content"},
        {"a link in its place",
            [&](auto const& file) {
                std::filesystem::remove(file);
                std::filesystem::create_symlink(program, file);
            },
            "cannot read the update package"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(program, "old program");
        auto file = download_update(config, release, downloads);
        ASSERT_TRUE(file) << file.error().message;
        c.after_download(file.value());
        auto installed = install_update(config, release, file.value(), program);
        ASSERT_FALSE(installed);
        EXPECT_NE(installed.error().message.find(c.reason), std::string::npos) << installed.error().message;
        EXPECT_EQ(read_file(program), "old program");
        std::filesystem::remove(file.value());
    }
    // Nothing staged is left beside the program.
    for (auto const& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".bin-zorvik.update-"), std::string::npos) << entry.path();
}

TEST_F(UpdaterTest, OnlyHttpsIsFetchedBeyondTheLoopbackEmulator)
{
    auto const release = read_release_answer(200, publish("good"), "0.9.1").value().value();
    auto elsewhere = release;
    elsewhere.url = "http://downloads.example/zorvik-1.0.0";

    // A release build asks nothing over plain http, not even loopback.
    config.transport = zorvik::shell::UpdateTransport::https;
    server.answer(endpoint, {200, publish("good")});
    auto checked = check_for_update(config);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message, "the update endpoint is not an https address");
    auto file = download_update(config, release, downloads);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().message, "the update's download address is not an https address");
    EXPECT_TRUE(server.requested().empty());

    // A development build speaks plain http to its emulator only: an offer
    // of another http address is refused at the check and at the download.
    config.transport = zorvik::shell::UpdateTransport::https_or_loopback_http;
    auto description = nlohmann::json::parse(publish("good"));
    description.at("url") = elsewhere.url;
    server.answer(endpoint, {200, description.dump()});
    checked = check_for_update(config);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message,
        "the update's download address is neither an https address nor plain http to 127.0.0.1");
    file = download_update(config, elsewhere, downloads);
    ASSERT_FALSE(file);
    EXPECT_EQ(
        file.error().message, "the update's download address is neither an https address nor plain http to 127.0.0.1");

    // A redirect is followed to https only, so the emulator's own address
    // cannot hand the download on to plain http.
    server.answer("/download/zorvik-1.0.0", {302, "", false, {}, server.base_url() + "/download/moved"});
    server.answer("/download/moved", {200, "good"});
    file = download_update(config, release, downloads);
    ASSERT_FALSE(file);
    EXPECT_NE(file.error().message.find("the update download failed: Unsupported protocol"), std::string::npos)
        << file.error().message;
    auto const asked = server.requested();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/download/moved"), 0);
    EXPECT_TRUE(std::filesystem::is_empty(downloads));
}

TEST(UpdaterSettings, TheConfiguredReleaseKeyIsAMinisignPublicKey)
{
    auto settings = nlohmann::json::parse(read_file(ZORVIK_SETTINGS_FILE));
    for (char const* profile : {"release", "development"}) {
        auto key = settings.at(profile).at("UPDATER_PUBLIC_KEY").get<std::string>();
        EXPECT_EQ(key.size(), 152u);
        auto parsed = parse_public_key_setting(key);
        EXPECT_TRUE(parsed) << profile << ": " << parsed.error().message;
    }
}

}
