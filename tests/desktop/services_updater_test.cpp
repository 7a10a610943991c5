// The update service end to end against a loopback server, with packages and
// keys made by the real minisign tool.
#include "services_http_server.hpp"
#include "services_test_support.hpp"
#include "updater/updater_fetch.hpp"
#include "updater/updater_minisign.hpp"

// The test names the older protocol options, which curl marks deprecated.
#define CURL_DISABLE_DEPRECATION
#include <curl/curl.h>

#include <algorithm>
#include <elf.h>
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

// A program for this machine: the system's own `true`, with `tail` after it
// (an ELF file may carry anything past its sections).
std::string program_bytes(std::string const& tail) { return read_file("/usr/bin/true") + tail; }

// The same program with its header changed at `offset`.
std::string patched_program(std::size_t offset, std::string const& bytes)
{
    // Starts from a valid ELF program for this machine and overwrites bytes.size() bytes at offset
    // in place, so the length stays the same and only that header field changes. For example,
    // offset 18 with two bytes rewrites the ELF e_machine field.
    auto program = program_bytes("patched");
    program.replace(offset, bytes.size(), bytes);
    return program;
}

// A machine and an architecture's name that are not this one's.
#if defined(__x86_64__)
constexpr std::uint16_t k_other_machine = EM_AARCH64;
// The architecture name that a package's file name or comment gives when it targets another
// machine. It pairs with k_other_machine, so the name-based refusal and the header-based refusal
// test the same mismatch.
constexpr char const* k_other_arch = "aarch64";
#else
constexpr std::uint16_t k_other_machine = EM_X86_64;
constexpr char const* k_other_arch = "x86_64";
#endif

// How a package is signed: with key `key`, as the file `file_name` (whose
// name minisign's default trusted comment carries), or with `comment` as
// the trusted comment instead when one is given.
struct Signing {
    // Names one of the two key pairs made in SetUp. "release" is the key config.public_key trusts;
    // "other" is a valid minisign key the updater does not trust.
    std::string key{"release"};
    // minisign writes the signed file's name into its default trusted comment, so the updater
    // reads version and architecture from this name unless comment is set.
    std::string file_name{"zorvik-1.0.0"};
    // Empty keeps minisign's default trusted comment; any other value is passed with -t.
    std::string comment{};
    // True signs with minisign -l, the legacy signature kind that the updater refuses.
    bool legacy{false};
};

// Each test gets a fresh folder, two key pairs, a loopback server and a config aimed at it.
// Members initialise in declaration order, so dir must come before downloads, which is built from
// it.
class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // libsodium must be initialised before the base64 helper or the service uses it.
        ASSERT_GE(sodium_init(), 0);
        // Makes a "release" and an "other" key pair. -W leaves them without a password, so later
        // signing needs no prompt, and -f overwrites.
        for (char const* name : {"release", "other"})
            ASSERT_EQ(run("minisign -G -W -f -p " + quote(dir / (std::string(name) + ".pub")) + " -s "
                          + quote(dir / (std::string(name) + ".key")) + " >/dev/null 2>&1"),
                0);
        // The folder the download writes into; the tests check it is empty after every refusal.
        std::filesystem::create_directories(downloads);
        // The service fills the placeholders; with linux, this machine's arch and 0.9.1, the
        // result is the endpoint member below, which the tests answer.
        config.endpoint_template = server.base_url() + "/api/update/{{target}}/{{arch}}/{{current_version}}";
        // The whole public key file is base64-encoded, in the form the UPDATER_PUBLIC_KEY settings
        // take.
        config.public_key = base64(read_file(dir / "release.pub"));
        // Below every offered version (1.0.0, 99.0.0) and above the 0.9.0 that replayed packages
        // are signed as.
        config.current_version = "0.9.1";
        // Short, so a request that goes wrong ends the test quickly.
        config.timeout_seconds = 5;
        // The server is plain http on loopback, as a development build's emulator.
        config.transport = zorvik::shell::UpdateTransport::https_or_loopback_http;
    }

    // Publishes a package on the server, signed as `signing` says; answers the
    // release description that offers it as version `offered`.
    std::string publish(std::string const& content, Signing const& signing = {}, std::string const& offered = "1.0.0")
    {
        // Signing in a folder of its own keeps the name minisign records down to
        // signing.file_name.
        auto const signed_dir = dir / "signed";
        std::filesystem::create_directories(signed_dir);
        // This name matters because minisign's default trusted comment carries it.
        auto package = signed_dir / signing.file_name;
        write_file(package, content);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void. A failed signing still shows up as a failure later, when verification is
        // checked.
        EXPECT_EQ(
            run("minisign -S " + std::string(signing.legacy ? "-l " : "") + "-s " + quote(dir / (signing.key + ".key"))
                + " -x " + quote(dir / "package.minisig") + " -m " + quote(package)
                + (signing.comment.empty() ? "" : " -t " + quote(signing.comment)) + " >/dev/null 2>&1"),
            0);
        // Once the signature exists the file is no longer needed; the server answers the content
        // given to server.answer.
        std::filesystem::remove(package);
        // The download path always follows the offered version, not signing.file_name. The name a
        // package was signed under can therefore differ from the version on offer, which is how
        // the replay cases are built.
        server.answer("/download/zorvik-" + offered, {200, content});
        // The signature field is the whole .minisig file, base64-encoded. Each publish overwrites
        // package.minisig, so the description always carries the latest signing.
        return nlohmann::json{{"version", offered}, {"notes", "Better"},
            {"url", server.base_url() + "/download/zorvik-" + offered},
            {"signature", base64(read_file(dir / "package.minisig"))}}
            .dump();
    }

    // Answers nullopt both when nothing newer is offered and when the check fails; a failure is
    // also recorded as a test failure.
    std::optional<ReleaseDescription> check()
    {
        // The error side holds a message; the value side is an optional that is empty when no
        // update is offered.
        auto checked = check_for_update(config);
        EXPECT_TRUE(checked) << checked.error().message;
        return checked ? checked.value() : std::nullopt;
    }

    // Declared first, because downloads and the fixture's other paths are built from it.
    TempDir dir;
    std::filesystem::path downloads{dir / "downloads"};
    // Where the check asks, as the configured template fills it.
    std::string const endpoint{"/api/update/linux/" + std::string(update_arch()) + "/0.9.1"};
    // Comes before config; SetUp reads its base_url.
    LoopbackServer server;
    UpdaterConfig config;
};

TEST_F(UpdaterTest, TheCheckFillsTheTemplateAndReadsTheDescription)
{
    // requested() then lists exactly one path. That shows the template was filled with target,
    // arch and version.
    server.answer(endpoint, {200, publish("new program")});
    auto release = check();
    ASSERT_TRUE(release.has_value());
    EXPECT_EQ(release->version, "1.0.0");
    EXPECT_EQ(release->notes, "Better");
    EXPECT_EQ(server.requested(), (std::vector<std::string>{endpoint}));

    // A 204 reads as "no update": the check succeeds with an empty optional.
    server.answer(endpoint, {204, ""});
    EXPECT_FALSE(check().has_value());

    // Any other status is an error whose message names the status.
    server.answer(endpoint, {503, "busy"});
    auto refused = check_for_update(config);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("status 503"), std::string::npos);
}

TEST_F(UpdaterTest, AReleaseSignedAsItsVersionIsCheckedDownloadedVerifiedAndInstalled)
{
    // The forms of a trusted comment that tie the package to the offered
    // 1.0.0: minisign's default comment of a file named after the release,
    // with or without the usual suffixes, or a version field. The new
    // program keeps the mode of the one it replaces.
    struct Case {
        std::string name;
        Signing signing;
        std::filesystem::perms mode;
    };
    using std::filesystem::perms;
    // This machine's architecture as the service spells it, so the file names below name this
    // machine.
    std::string const arch(update_arch());
    // All cases sign the same program. Each uses a different mode, so a kept mode cannot come from
    // some default.
    Case const cases[] = {
        {"file name", {.file_name = "zorvik-1.0.0"}, perms(0755)},
        {"file name with the architecture", {.file_name = "zorvik-1.0.0-" + arch}, perms(0700)},
        {"file name with target, architecture and extension", {.file_name = "zorvik-1.0.0-linux-" + arch + ".AppImage"},
            perms(0750)},
        {"version field", {.file_name = "package", .comment = "timestamp:1\tversion:1.0.0"}, perms(0711)},
    };
    // A real program for this machine, because install refuses anything that is not one.
    auto const program_file = program_bytes("new");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each publish re-signs and re-answers both the endpoint and the download path, so no case
        // reuses another's signature.
        server.answer(endpoint, {200, publish(program_file, c.signing)});
        auto release = check();
        ASSERT_TRUE(release.has_value());
        // Fetches into downloads and verifies before answering the file's path.
        auto file = download_update(config, *release, downloads);
        ASSERT_TRUE(file) << file.error().message;
        EXPECT_EQ(read_file(file.value()), program_file);

        // The program to replace, given the case's mode before installing.
        auto program = dir / "bin-zorvik";
        write_file(program, "old program");
        std::filesystem::permissions(program, c.mode);
        auto installed = install_update(config, *release, file.value(), program);
        ASSERT_TRUE(installed) << installed.error().message;
        EXPECT_EQ(read_file(program), program_file);
        EXPECT_EQ(std::filesystem::status(program).permissions(), c.mode);
        // The downloaded file is gone from downloads once installed.
        EXPECT_TRUE(std::filesystem::is_empty(downloads));
    }
}

// The release key signs more than the program: the releases of other
// platforms and architectures, archives for people to unpack. None of them
// takes the program's place, however genuine its signature.
TEST_F(UpdaterTest, OnlyAProgramForThisMachineTakesTheProgramsPlace)
{
    std::string const other_arch = k_other_arch;
    // The two bytes of k_other_machine in this machine's byte order, which its own ELF headers
    // also use. Written at offset 18 they make a program for the other machine.
    std::string const other_machine(reinterpret_cast<char const*>(&k_other_machine), 2);
    struct Case {
        std::string name;
        std::string content;
        Signing signing;
        char const* reason;
        // Where the package is served. Only the archive-address case changes it, to show that the
        // address's file name is judged too.
        std::string download_name{"zorvik-99.0.0"};
    };
    // Every case is genuinely signed with the release key. Each reason is a fragment of the
    // expected refusal message.
    Case const cases[] = {
        {"an archive", program_bytes("x"), {.file_name = "zorvik-99.0.0.tar.gz"},
            "names a .tar.gz file, an archive or installer rather than the program"},
        {"a disk image", program_bytes("x"), {.file_name = "zorvik-99.0.0.dmg"}, "names a .dmg file"},
        {"a Debian package", program_bytes("x"), {.file_name = "zorvik_99.0.0_amd64.deb"}, "names a .deb file"},
        {"another architecture", program_bytes("x"), {.file_name = "zorvik-99.0.0-" + other_arch},
            "names another architecture"},
        {"another platform", program_bytes("x"), {.file_name = "zorvik-99.0.0-macos"},
            "names another platform (macos)"},
        {"a comment that names another architecture", program_bytes("x"),
            {.comment = "version:99.0.0 target:linux arch:" + other_arch}, "names another architecture"},
        {"a download address that names an archive", program_bytes("x"), {.file_name = "zorvik-99.0.0"},
            "download address names a .zip file", "zorvik-99.0.0.zip"},
        {"a script", "#!/bin/sh\necho new\n", {.file_name = "zorvik-99.0.0"}, "it is not an ELF file"},
        {"a program for another machine", patched_program(18, other_machine), {.file_name = "zorvik-99.0.0"},
            "the package is a program for"},
        {"an object file", patched_program(16, std::string("\x01\x00", 2)), {.file_name = "zorvik-99.0.0"},
            "its ELF file is not an executable"},
        {"a program of the other word size", patched_program(EI_CLASS, sizeof(void*) == 8 ? "\x01" : "\x02"),
            {.file_name = "zorvik-99.0.0"}, "ELF file"},
        {"a header cut short", program_bytes("").substr(0, 20), {.file_name = "zorvik-99.0.0"}, "cut short"},
        {"a legacy signature", program_bytes("x"), {.file_name = "zorvik-99.0.0", .legacy = true}, "legacy kind (Ed)"},
    };
    auto program = dir / "bin-zorvik";
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(program, "old program");
        std::filesystem::permissions(program, std::filesystem::perms(0700));
        // Builds the description directly from a 200 answer rather than through check().
        // value().value() assumes the answer parsed and offers a newer version.
        auto release = read_release_answer(200, publish(c.content, c.signing, "99.0.0"), "0.9.1").value().value();
        // The url is overwritten so the served name can differ from the signed one.
        release.url = server.base_url() + "/download/" + c.download_name;
        server.answer("/download/" + c.download_name, {200, c.content});

        auto file = download_update(config, release, downloads);
        ASSERT_FALSE(file);
        EXPECT_NE(file.error().message.find(c.reason), std::string::npos) << file.error().message;
        // Every download refusal also says the file was deleted, and the emptiness check below
        // confirms it.
        EXPECT_NE(file.error().message.find("refused and deleted"), std::string::npos) << file.error().message;
        EXPECT_TRUE(std::filesystem::is_empty(downloads));

        // Nor does the install step take it, checked or not.
        auto placed = downloads / "zorvik-99.0.0";
        // Put straight into downloads, so install sees a package that skipped the download's
        // checks.
        write_file(placed, c.content);
        auto installed = install_update(config, release, placed, program);
        ASSERT_FALSE(installed);
        EXPECT_NE(installed.error().message.find(c.reason), std::string::npos) << installed.error().message;
        EXPECT_EQ(read_file(program), "old program");
        // A refused install leaves the old program's content and mode alone.
        EXPECT_EQ(std::filesystem::status(program).permissions(), std::filesystem::perms(0700));
        std::filesystem::remove(placed);
        // Install stages its copy beside the program under a name containing
        // ".bin-zorvik.update-". No such file may remain after a refusal.
        for (auto const& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().find(".bin-zorvik.update-"), std::string::npos) << entry.path();
    }
}

// The limits of every request are set, and checked as they are set: a
// libcurl without the named protocol options gets the older bit masks, and
// one that takes neither makes no request at all.
TEST(UpdaterRequests, TheProtocolAndRedirectLimitsAreSetOrNoRequestIsMade)
{
    // Records each option restrict_request sets, as text, in call order. Options listed in refused
    // are turned down, as a libcurl that does not know them would do.
    struct Library {
        std::vector<int> refused;
        std::vector<std::pair<int, std::string>> set;
        RequestOptions options()
        {
            // A refused option answers CURLE_UNKNOWN_OPTION, libcurl's code for an option it does
            // not know, and is not recorded.
            auto answer = [this](int option, std::string value) {
                if (std::find(refused.begin(), refused.end(), option) != refused.end())
                    return static_cast<int>(CURLE_UNKNOWN_OPTION);
                set.emplace_back(option, std::move(value));
                return static_cast<int>(CURLE_OK);
            };
            // One setter for long values and one for string values, the two kinds of curl option
            // used here.
            return {[answer](int option, long value) { return answer(option, std::to_string(value)); },
                [answer](int option, char const* value) { return answer(option, value); }};
        }
    };
    using Set = std::vector<std::pair<int, std::string>>;
    // The bit mask forms of "https" and "http,https", as the older options take them.
    auto const https = std::to_string(CURLPROTO_HTTPS);
    auto const web = std::to_string(CURLPROTO_HTTP | CURLPROTO_HTTPS);

    // A library that accepts every option gets the string forms, then redirects on with at most 5
    // hops.
    Library current;
    ASSERT_TRUE(restrict_request(current.options(), zorvik::shell::UpdateTransport::https));
    EXPECT_EQ(current.set,
        (Set{{CURLOPT_PROTOCOLS_STR, "https"}, {CURLOPT_REDIR_PROTOCOLS_STR, "https"}, {CURLOPT_FOLLOWLOCATION, "1"},
            {CURLOPT_MAXREDIRS, "5"}}));

    // libcurl before 7.85.
    Library old{{CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR}};
    // With both string options refused, the bit masks are used instead. Loopback http adds HTTP to
    // the first request, but redirects still allow HTTPS only.
    ASSERT_TRUE(restrict_request(old.options(), zorvik::shell::UpdateTransport::https_or_loopback_http));
    EXPECT_EQ(old.set,
        (Set{{CURLOPT_PROTOCOLS, web}, {CURLOPT_REDIR_PROTOCOLS, https}, {CURLOPT_FOLLOWLOCATION, "1"},
            {CURLOPT_MAXREDIRS, "5"}}));
    // Only the redirect string option is refused. Entries 1 and 2 show that both bit masks follow,
    // including the protocol mask.
    Library half{{CURLOPT_REDIR_PROTOCOLS_STR}};
    ASSERT_TRUE(restrict_request(half.options(), zorvik::shell::UpdateTransport::https));
    EXPECT_EQ(half.set[1], (std::pair<int, std::string>{CURLOPT_PROTOCOLS, https}));
    EXPECT_EQ(half.set[2], (std::pair<int, std::string>{CURLOPT_REDIR_PROTOCOLS, https}));

    // Refusing both forms of either protocol limit ends the call with an error, so no request is
    // made.
    for (auto refused : std::vector<std::vector<int>>{
             {CURLOPT_PROTOCOLS_STR, CURLOPT_PROTOCOLS}, {CURLOPT_REDIR_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS}}) {
        Library none{refused};
        auto status = restrict_request(none.options(), zorvik::shell::UpdateTransport::https);
        ASSERT_FALSE(status);
        EXPECT_EQ(
            status.error().message, "the HTTP client cannot be limited to web addresses, so no update is fetched");
    }
    // The redirect options have one form each; refusing either one is an error with its own
    // message.
    for (int option : {CURLOPT_FOLLOWLOCATION, CURLOPT_MAXREDIRS}) {
        Library none{{option}};
        auto status = restrict_request(none.options(), zorvik::shell::UpdateTransport::https);
        ASSERT_FALSE(status);
        EXPECT_EQ(
            status.error().message, "the HTTP client cannot be limited in its redirects, so no update is fetched");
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
    // Each package is signed with the release key but does not name 99.0.0 as its version.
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
        // The package is a script, yet each expected reason is a version one, so the version
        // refusal is what these messages name.
        server.answer(endpoint, {200, publish("#!/bin/sh\necho old\n", c.signing, "99.0.0")});

        // The check offers what the endpoint says; it has no package yet.
        auto release = check();
        // The check takes the offered version at its word; nothing is signed at this step.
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
        // Put straight into downloads, so install cannot rely on the download's checks.
        write_file(placed, "#!/bin/sh\necho old\n");
        // Install repeats the version check and refuses before touching the program.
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
        // Each release is built inside the loop, after the small limits are set. Its publish and
        // server answers therefore come just before its own download.
        std::function<ReleaseDescription()> release;
        char const* reason;
    };
    Case const cases[] = {
        {"tampered package",
            [&] {
                auto release = read_release_answer(200, publish("good"), "0.9.1").value().value();
                // The signature is for "good", but the same path now answers "evil".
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
                // Replaces the signature with a short text that the updater reports as malformed.
                release.signature = base64("untrusted comment: x\nRWQ=\ntrusted comment: t\nAAAA\n");
                return release;
            },
            "malformed"},
        {"stalled half-way",
            [&] {
                auto release = read_release_answer(200, publish("good"), "0.9.1").value().value();
                // An answer of "good" that the case calls stalled. With stall_seconds at 1, the
                // download is refused as slower than one byte a second.
                server.answer("/download/zorvik-1.0.0", {200, "good", false, 2});
                return release;
            },
            "less than one byte a second"},
        {"larger than the limit, as its length says",
            [&] { return read_release_answer(200, publish(std::string(2000, 'x')), "0.9.1").value().value(); },
            "larger than 1024 bytes"},
        {"larger than the limit, with no length stated",
            [&] {
                // The case says this answer states no length. The refusal must then come from
                // counting the bytes received, not from a stated length.
                auto release = read_release_answer(200, publish(std::string(2000, 'x')), "0.9.1").value().value();
                server.answer("/download/zorvik-1.0.0", {200, std::string(2000, 'x'), true});
                return release;
            },
            "larger than 1024 bytes"},
        {"an old release offered as a new one",
            [&] {
                // The trusted comment separates its fields with a space rather than a tab, and the
                // version 0.9.0 is still read from it.
                return read_release_answer(200, publish("old", {.comment = "timestamp:1 version:0.9.0"}), "0.9.1")
                    .value()
                    .value();
            },
            "signed as version 0.9.0, not the offered 1.0.0"},
        {"package missing",
            [&] {
                auto release = read_release_answer(200, publish("good"), "0.9.1").value().value();
                // A 404 at the package's address is reported as a failed download.
                server.answer("/download/zorvik-1.0.0", {404, "gone"});
                return release;
            },
            "download failed"},
    };
    // Small limits, so that a stall and an oversized package show quickly.
    config.stall_seconds = 1;
    // Every 2000-byte package in the cases exceeds this limit.
    config.package_limit = 1024;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // c.release() runs here, so publishing and serving happen per case.
        auto file = download_update(config, c.release(), downloads);
        ASSERT_FALSE(file);
        EXPECT_NE(file.error().message.find(c.reason), std::string::npos) << file.error().message;
        EXPECT_TRUE(std::filesystem::is_empty(downloads)) << "the refused download is gone";
    }
}

TEST_F(UpdaterTest, ThePackageIsVerifiedAgainAsItIsPutInPlace)
{
    // Signed with a version field, so the name the download is stored under does not matter.
    auto release = read_release_answer(200, publish(program_bytes("new"), {.comment = "version:1.0.0"}), "0.9.1")
                       .value()
                       .value();
    auto program = dir / "bin-zorvik";
    struct Case {
        char const* name;
        // Runs between a successful download and the install, changing what install will find.
        std::function<void(std::filesystem::path const&)> after_download;
        char const* reason;
    };
    Case const cases[] = {
        {"replaced after its check", [](auto const& file) { write_file(file, program_bytes("evil")); },
            "does not match its content"},
        {"a link in its place",
            [&](auto const& file) {
                // The checked file is replaced by a link to the program itself; install refuses to
                // read through it.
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
        // Clears the downloaded file so the next case downloads into an empty folder.
        std::filesystem::remove(file.value());
    }
    // Nothing staged is left beside the program.
    for (auto const& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".bin-zorvik.update-"), std::string::npos) << entry.path();
}

TEST_F(UpdaterTest, OnlyHttpsIsFetchedBeyondTheLoopbackEmulator)
{
    // A release served by the loopback server over plain http.
    auto const release = read_release_answer(200, publish("good"), "0.9.1").value().value();
    auto elsewhere = release;
    // Plain http to an address other than loopback.
    elsewhere.url = "http://downloads.example/zorvik-1.0.0";

    // A release build asks nothing over plain http, not even loopback.
    config.transport = zorvik::shell::UpdateTransport::https;
    server.answer(endpoint, {200, publish("good")});
    // The endpoint is plain http, so with transport https it is refused before any request is
    // sent.
    auto checked = check_for_update(config);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message, "the update endpoint is not an https address");
    auto file = download_update(config, release, downloads);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().message, "the update's download address is not an https address");
    // Neither refusal sent a single request.
    EXPECT_TRUE(server.requested().empty());

    // A development build speaks plain http to its emulator only: an offer
    // of another http address is refused at the check and at the download.
    config.transport = zorvik::shell::UpdateTransport::https_or_loopback_http;
    // A genuine description whose url is then changed to the off-loopback http address.
    auto description = nlohmann::json::parse(publish("good"));
    description.at("url") = elsewhere.url;
    server.answer(endpoint, {200, description.dump()});
    // The check vets the description's download address too, not only the endpoint.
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
    // The redirect target would answer, but it is never asked.
    server.answer("/download/moved", {200, "good"});
    // Redirects are limited to https, so libcurl stops at the 302. Its "Unsupported protocol" text
    // is passed on in the message.
    file = download_update(config, release, downloads);
    ASSERT_FALSE(file);
    EXPECT_NE(file.error().message.find("the update download failed: Unsupported protocol"), std::string::npos)
        << file.error().message;
    auto const asked = server.requested();
    // The redirect target was never requested.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/download/moved"), 0);
    EXPECT_TRUE(std::filesystem::is_empty(downloads));
}

TEST(UpdaterSettings, TheConfiguredReleaseKeyIsAMinisignPublicKey)
{
    // ZORVIK_SETTINGS_FILE is a path defined at build time to the settings JSON that holds the
    // release and development profiles.
    auto settings = nlohmann::json::parse(read_file(ZORVIK_SETTINGS_FILE));
    for (char const* profile : {"release", "development"}) {
        auto key = settings.at(profile).at("UPDATER_PUBLIC_KEY").get<std::string>();
        // A fixed length for the encoded key file, checked apart from parsing, so a cut or padded
        // setting fails on its own.
        EXPECT_EQ(key.size(), 152u);
        // Parsing must accept the setting exactly as stored, in both profiles.
        auto parsed = parse_public_key_setting(key);
        EXPECT_TRUE(parsed) << profile << ": " << parsed.error().message;
    }
}

}
