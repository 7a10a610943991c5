#pragma once

#include "services_types.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Minisign public keys and signatures (Ed25519), as the release tooling writes
// them, and the verification of a downloaded update package against them.
namespace zorvik::services {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

enum class SignatureAlgorithm {
    // "Ed": the signature covers the file's bytes.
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

// Verifies the package at `path`. Fails when the key ids differ, when the
// signature does not match the file's content, when the trusted comment has
// been altered, or when the file cannot be read.
Status verify_package(
    MinisignPublicKey const& key, MinisignSignature const& signature, std::filesystem::path const& path);

}

namespace zorvik::services {

// The whole check of a downloaded package: `key_setting` is the configured
// key (base64 of a public-key file), `signature_base64` the release
// description's signature (base64 of a signature file). A package that fails
// for any reason is deleted before the failure is returned, so nothing can
// open or run it later.
Status accept_package(
    std::string_view key_setting, std::string_view signature_base64, std::filesystem::path const& package);

}
