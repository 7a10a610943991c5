#pragma once

#include "services/services_types.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Minisign public keys and signatures (Ed25519), as the release tooling writes
// them, and the verification of a downloaded update package against them.
namespace zorvik::services {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

enum class SignatureAlgorithm {
    // "Ed": the signature covers the file's bytes. It reads, but no package
    // signed so is taken (verify_package_fd).
    legacy,
    // "ED": the signature covers the BLAKE2b-512 digest of the file.
    prehashed,
};

struct MinisignSignature {
    SignatureAlgorithm algorithm{SignatureAlgorithm::prehashed};
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// Standard base64 (with padding) to bytes; fails on any other character.
Result<std::string> decode_base64(std::string_view text);

// Reads a public-key file: an "untrusted comment:" line and the key line.
// Fails with a text saying what is wrong with it.
Result<MinisignPublicKey> parse_public_key_file(std::string_view text);

// Reads the configured form of the key: the base64 of a public-key file.
Result<MinisignPublicKey> parse_public_key_setting(std::string_view text);

// Reads a signature file of four lines: untrusted comment, signature, trusted
// comment, global signature.
Result<MinisignSignature> parse_signature_file(std::string_view text);

// The version a release's file name carries: "zorvik-<version>" (or
// "zorvik_<version>", any case of the product name, "v" before the version
// allowed) with the usual suffixes taken off: a package extension
// (".AppImage", ".tar.gz", ".deb", ...), then architectures and targets
// ("-x86_64", "_amd64", ".aarch64", "-linux", "-unknown-linux-gnu", ...).
// "zorvik-1.2.0-linux-x86_64.AppImage" carries "1.2.0". Nothing when the name
// is not of that form or no version is left.
std::optional<std::string> version_in_file_name(std::string_view name);

// The versions a trusted comment names, in order: each field
// "version:<v>", and each "file:<name>" whose name carries a version as
// version_in_file_name reads it, among fields separated by tabs or spaces
// (minisign writes "timestamp:<t>\tfile:<name>\thashed" by default). A "v"
// before a version is not part of it. Usually none or one.
std::vector<std::string> signed_versions(std::string_view trusted_comment);

// Whether the trusted comment ties the package to `offered_version`: it names
// a version, and every version it names is that one. Fails with the reason
// otherwise: a package that names no version could be any release the key
// ever signed.
Status check_signed_version(std::string_view trusted_comment, std::string_view offered_version);

// Hands each piece of the package to its next holder while it is verified.
// Answers false when the piece could not be taken.
using PackageCopy = std::function<bool(std::string_view piece)>;

// Verifies the package read from `fd`, from where it stands to its end,
// handing every piece to `copy` (when given) as it is read, so that what is
// verified is exactly what was copied. Fails when the key ids differ, for a
// legacy signature (checking one would hold the whole package in memory),
// when the signature does not match the content, when the trusted comment
// has been altered, or when the file cannot be read or the copy fails.
Status verify_package_fd(
    MinisignPublicKey const& key, MinisignSignature const& signature, int fd, PackageCopy const& copy = {});

// The same for the package at `path`.
Status verify_package(
    MinisignPublicKey const& key, MinisignSignature const& signature, std::filesystem::path const& path);

}

namespace zorvik::services {

// What a release's package is checked against: the configured key (base64 of
// a public-key file) and the release description's signature (base64 of a
// signature file) read, and the signature's trusted comment checked against
// the offered version. Fails when either does not read, when the comment
// does not tie the package to the offered version (check_signed_version), so
// that no old package is taken for a new one, for a legacy signature, and
// when the comment or the download address's file name names another
// platform, architecture or an archive (check_package_names).
struct PackageCheck {
    MinisignPublicKey key;
    MinisignSignature signature;
};
Result<PackageCheck> read_package_check(std::string_view key_setting, std::string_view signature_base64,
    std::string_view offered_version, std::string_view download_url);

// The whole check of a downloaded package open at `fd` (read from its
// start): read_package_check, the signature, and that the file is a program
// for this machine (check_program_file). A package that fails for any reason
// is deleted (`package` names it) before the failure is returned, so nothing
// can open or run it later.
Status accept_package(std::string_view key_setting, std::string_view signature_base64, std::string_view offered_version,
    std::string_view download_url, int fd, std::filesystem::path const& package);
}
