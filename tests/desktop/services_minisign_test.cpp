// Update package verification against keys and signatures made by the real
// minisign tool, in both its pre-hashed (default) and legacy forms.
#include "services_test_support.hpp"
#include "updater/updater_minisign.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sodium.h>

using namespace zorvik::services;
using zorvik::test::base64;
using zorvik::test::quote;
using zorvik::test::read_file;
using zorvik::test::run;
using zorvik::test::TempDir;
using zorvik::test::write_file;

namespace {

// A program for this machine (the system's `true`) with `tail` after it.
std::string program(std::string const& tail) { return read_file("/usr/bin/true") + std::string(200000, 'z') + tail; }

class MinisignTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sodium_init() >= 0, true);
        make_key("a");
        make_key("b");
        package = dir / "zorvik-9.9.9";
        write_file(package, program("the new program"));
    }

    void make_key(std::string const& name)
    {
        ASSERT_EQ(run("minisign -G -W -f -p " + quote(dir / (name + ".pub")) + " -s " + quote(dir / (name + ".key"))
                      + " >/dev/null 2>&1"),
            0);
    }

    // Signs the package with key `name`; `legacy` asks for the old "Ed" form.
    std::string sign(std::string const& name, bool legacy = false) { return sign_file(name, package, legacy); }

    // Signs `file` with key `name`, with minisign's default trusted comment,
    // which names the file.
    std::string sign_file(std::string const& name, std::filesystem::path const& file, bool legacy = false)
    {
        auto signature = dir / (name + (legacy ? ".legacy.minisig" : ".minisig"));
        EXPECT_EQ(run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quote(dir / (name + ".key")) + " -x "
                      + quote(signature) + " -m " + quote(file) + " >/dev/null 2>&1"),
            0);
        return read_file(signature);
    }

    std::string key_setting(std::string const& name) { return base64(read_file(dir / (name + ".pub"))); }

    // The check of a download: the package read from an open file, offered
    // as the version its name carries unless told otherwise.
    Status accept(std::string const& key, std::string const& signature_base64, std::string const& offered = "9.9.9")
    {
        int fd = ::open(package.c_str(), O_RDONLY | O_CLOEXEC);
        auto verdict = accept_package(
            key, signature_base64, offered, "https://downloads.example/" + package.filename().string(), fd, package);
        if (fd >= 0)
            ::close(fd);
        return verdict;
    }

    TempDir dir;
    std::filesystem::path package;
};

TEST_F(MinisignTest, TheConfiguredKeyFormIsTheBase64OfTheKeyFile)
{
    auto setting = key_setting("a");
    auto from_setting = parse_public_key_setting(setting);
    auto from_file = parse_public_key_file(read_file(dir / "a.pub"));
    ASSERT_TRUE(from_setting) << from_setting.error().message;
    ASSERT_TRUE(from_file) << from_file.error().message;
    EXPECT_EQ(from_setting.value().key, from_file.value().key);
    EXPECT_EQ(from_setting.value().key_id, from_file.value().key_id);
}

// A legacy signature could only be checked over the whole package held in
// memory, so it reads but is refused.
TEST_F(MinisignTest, APackageSignedOverItsDigestIsAcceptedAndALegacyOneRefused)
{
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "pre-hashed");
        auto signature = parse_signature_file(sign("a", legacy));
        ASSERT_TRUE(signature) << signature.error().message;
        EXPECT_EQ(signature.value().algorithm, legacy ? SignatureAlgorithm::legacy : SignatureAlgorithm::prehashed);
        auto key = parse_public_key_setting(key_setting("a"));
        ASSERT_TRUE(key);
        auto verified = verify_package(key.value(), signature.value(), package);
        EXPECT_EQ(verified.ok(), !legacy);
        auto verdict = accept(key_setting("a"), base64(sign("a", legacy)));
        EXPECT_EQ(verdict.ok(), !legacy);
        EXPECT_EQ(std::filesystem::exists(package), !legacy);
        if (legacy) {
            EXPECT_NE(verdict.error().message.find("legacy kind (Ed)"), std::string::npos) << verdict.error().message;
            EXPECT_NE(verified.error().message.find("legacy kind (Ed)"), std::string::npos);
        }
    }
}

TEST_F(MinisignTest, ARefusedPackageIsDeletedAndTheReasonGiven)
{
    auto good = sign("a");
    auto const unnamed_file = dir / "zorvik";
    std::filesystem::copy_file(package, unnamed_file);
    auto const unnamed = sign_file("a", unnamed_file);
    auto tampered_comment = good;
    tampered_comment.replace(tampered_comment.find("\ntrusted comment: ") + 18, 0, "x");
    std::string const not_a_signature = "untrusted comment: x\nnot base64!\ntrusted comment: y\nAAAA\n";

    struct Case {
        char const* name;
        std::string key;
        std::string signature_base64;
        bool tamper_package;
        char const* reason;
        std::string offered{"9.9.9"};
    };
    Case const cases[] = {
        {"tampered package", key_setting("a"), base64(good), true, "does not match its content"},
        {"wrong key", key_setting("b"), base64(good), false, "different key"},
        {"malformed signature", key_setting("a"), base64(not_a_signature), false, "malformed"},
        {"signature not base64", key_setting("a"), "%%%", false, "not valid base64"},
        {"signature with a byte beyond ASCII", key_setting("a"), "\xff" + base64(good).substr(1), false,
            "not valid base64"},
        {"altered trusted comment", key_setting("a"), base64(tampered_comment), false, "trusted comment"},
        {"bad key setting", "Zm9v", base64(good), false, "not a minisign public key"},
        // A genuine old release offered as a newer one: a roll-back.
        {"signed as another version", key_setting("a"), base64(good), false,
            "signed as version 9.9.9, not the offered 10.0.0", "10.0.0"},
        // The same with minisign's default comment of a name without a version.
        {"signed as no version", key_setting("a"), base64(unnamed), false,
            "names no version, so it is not taken as the offered 9.9.9"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(package, program(c.tamper_package ? "the evil program" : "the new program"));
        auto verdict = accept(c.key, c.signature_base64, c.offered);
        ASSERT_FALSE(verdict);
        EXPECT_NE(verdict.error().message.find(c.reason), std::string::npos) << verdict.error().message;
        EXPECT_NE(verdict.error().message.find("refused and deleted"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(package));
    }
}

TEST(MinisignTrustedComment, NamesVersionsByTheirVersionOrPackageFields)
{
    using V = std::vector<std::string>;
    struct Case {
        char const* comment;
        V versions;
    };
    Case const cases[] = {
        {"timestamp:1765800000\tfile:zorvik-1.2.0\thashed", V{"1.2.0"}},
        {"timestamp:1765800000\tfile:zorvik-1.2.0-x86_64\thashed", V{"1.2.0"}},
        {"timestamp:1765800000 version:1.2.0-beta.1", V{"1.2.0-beta.1"}},
        {"version:v1.2.0", V{"1.2.0"}},
        {"version:2.0.0\tfile:zorvik-1.0.0", V{"2.0.0", "1.0.0"}},
        {"timestamp:1765800000\tfile:zorvik\thashed", V{}},
        {"timestamp:1765800000\tfile:package", V{}},
        {"file:zorvik-", V{}},
        {"version:", V{}},
        {"release 1.2.0", V{}},
        {"", V{}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(signed_versions(c.comment), c.versions) << c.comment;
}

TEST(MinisignTrustedComment, AReleaseFileNameCarriesItsVersionWithoutTheUsualSuffixes)
{
    struct Case {
        char const* name;
        char const* version; // nullptr: the name carries none
    };
    Case const cases[] = {
        {"zorvik-1.2.0", "1.2.0"},
        {"zorvik-1.2.0-x86_64", "1.2.0"},
        {"zorvik-1.2.0-aarch64", "1.2.0"},
        {"zorvik-1.2.0-linux-x86_64", "1.2.0"},
        {"zorvik-1.2.0-x86_64-unknown-linux-gnu", "1.2.0"},
        {"zorvik-1.2.0-linux-x86_64.AppImage", "1.2.0"},
        {"Zorvik-1.2.0-x86_64.AppImage", "1.2.0"},
        {"zorvik-1.2.0-x86_64.tar.gz", "1.2.0"},
        {"zorvik_1.2.0_amd64.deb", "1.2.0"},
        {"zorvik-1.2.0.x86_64.rpm", "1.2.0"},
        {"zorvik-1.2.0-armv7l.bin", "1.2.0"},
        {"zorvik-v1.2.0-arm64", "1.2.0"},
        {"zorvik-1.2.0-beta.1-x86_64", "1.2.0-beta.1"},
        {"zorvik-1.2.0+build.7-x86_64", "1.2.0+build.7"},
        {"zorvik-1.2.0-rc.1", "1.2.0-rc.1"},
        {"zorvik", nullptr},
        {"zorvik-", nullptr},
        {"zorvik.AppImage", nullptr},
        {"zorvik-x86_64", nullptr},
        {"zorvik-linux-x86_64.AppImage", nullptr},
        {"zorvikx-1.2.0", nullptr},
        {"zorvik1.2.0", nullptr},
        {"package", nullptr},
        {"package-1.2.0", nullptr},
        {"other-zorvik-1.2.0", nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto version = version_in_file_name(c.name);
        if (c.version)
            EXPECT_EQ(version, std::optional<std::string>(c.version));
        else
            EXPECT_EQ(version, std::nullopt);
    }
}

TEST(MinisignTrustedComment, APackageIsTiedOnlyToTheVersionItWasSignedAs)
{
    struct Case {
        char const* comment;
        char const* offered;
        char const* refusal; // nullptr: tied to the offered version
    };
    Case const cases[] = {
        {"timestamp:1\tfile:zorvik-1.2.0-x86_64\thashed", "1.2.0", nullptr},
        {"version:1.2.0", "1.2.0", nullptr},
        {"version:v1.2.0\tfile:zorvik-1.2.0.AppImage", "v1.2.0", nullptr},
        {"timestamp:1\tfile:zorvik\thashed", "99.0.0",
            "the package's signature names no version, so it is not taken as the offered 99.0.0: its trusted comment "
            "must carry version:99.0.0 or the file name zorvik-99.0.0"},
        {"", "1.2.0", "names no version"},
        {"timestamp:1\tfile:zorvik-1.1.0-x86_64\thashed", "1.2.0",
            "the package was signed as version 1.1.0, not the offered 1.2.0"},
        {"version:1.2.0\tfile:zorvik-1.1.0", "1.2.0", "signed as version 1.1.0"},
        {"version:1.2.0-beta.1", "1.2.0", "signed as version 1.2.0-beta.1"},
        {"version:1.2.0+build.1", "1.2.0", "signed as version 1.2.0+build.1"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.comment);
        auto tied = check_signed_version(c.comment, c.offered);
        if (!c.refusal) {
            EXPECT_TRUE(tied) << tied.error().message;
            continue;
        }
        ASSERT_FALSE(tied);
        EXPECT_NE(tied.error().message.find(c.refusal), std::string::npos) << tied.error().message;
    }
}

TEST(MinisignBase64, OnlyTheCanonicalTextOfTheStandardAlphabetDecodes)
{
    struct Case {
        char const* text;
        char const* bytes; // nullptr: refused
    };
    Case const cases[] = {
        {"", ""},
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QUJD", "ABC"},
        {"QQ", nullptr},
        {"QR==", nullptr},
        {"Q===", nullptr},
        {"QU JD", nullptr},
        {"-_-_", nullptr},
        {"\xff\xff\xff\xff", nullptr},
        {"QUJ\xc2", nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto bytes = decode_base64(c.text);
        if (c.bytes)
            EXPECT_EQ(bytes.value(), c.bytes);
        else
            EXPECT_FALSE(bytes);
    }
}

TEST_F(MinisignTest, TheToolAgreesWithOurVerdicts)
{
    // A cross-check that our reading of the format matches minisign's own.
    auto signature = dir / "a.minisig";
    write_file(signature, sign("a"));
    EXPECT_EQ(run("minisign -Vq -p " + quote(dir / "a.pub") + " -x " + quote(signature) + " -m " + quote(package)), 0);
    EXPECT_TRUE(accept(key_setting("a"), base64(read_file(signature))));
    write_file(package, "changed");
    EXPECT_NE(run("minisign -Vq -p " + quote(dir / "a.pub") + " -x " + quote(signature) + " -m " + quote(package)
                  + " 2>/dev/null"),
        0);
    EXPECT_FALSE(accept(key_setting("a"), base64(read_file(signature))));
}

}
