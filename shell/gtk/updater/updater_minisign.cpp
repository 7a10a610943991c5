/*
 * Reads minisign keys and signatures from their base64 text and checks a downloaded package
 * against them. read_package_check decodes the configured key and the release's signature, checks
 * the names and version in the signature's trusted comment, and refuses the legacy algorithm
 * before any package byte is read. verify_package_fd then streams the file through libsodium's
 * generic hash, optionally copying each piece elsewhere, and checks the signature over that digest
 * and the global signature over signature plus comment. accept_package chains these with
 * check_program_file and deletes the file on any refusal; every libsodium use first passes
 * sodium_ready.
 */
#include "updater/updater_minisign.hpp"
#include "updater/updater_program.hpp"

#include <sodium.h>

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace zorvik::services {

namespace {

constexpr std::string_view k_untrusted_prefix = "untrusted comment:";
// The space belongs to the prefix, so the stored trusted comment starts after it, and that stored
// text is what the global signature is checked over.
constexpr std::string_view k_trusted_prefix = "trusted comment: ";

// A legacy signature covers the package's bytes themselves, and libsodium
// checks such a signature only over the whole message at once: the package
// (up to the download limit) would have to be held in memory. Checking it
// piece by piece would take Ed25519 arithmetic of our own. minisign signs
// the digest unless told -l, so a release signed that way is refused.
constexpr char const* k_legacy_refused
    = "the package's signature is of minisign's legacy kind (Ed), which covers the whole file rather than its "
      "digest; the release must be signed without -l";

// The result is computed once in a function-local static, so a failed initialisation stays failed
// for the rest of the process.
bool sodium_ready()
{
    // sodium_init is safe to call repeatedly and from several threads.
    static bool const ready = sodium_init() >= 0;
    return ready;
}

// Splits the text into lines, accepting "\n" and "\r\n" line ends.
std::vector<std::string_view> split_lines(std::string_view text)
{
    // A final "\n" adds no empty line, because the loop stops once the text is used up, but blank
    // lines inside do: "x\r\ny\n" gives {"x","y"}, while "x\n\n" gives {"x",""}, which is why
    // callers strip trailing empty lines.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Precondition: `from` holds at least offset + N bytes; each caller checks the decoded length
// before copying.
template<std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& into, std::string const& from, std::size_t offset)
{
    for (std::size_t i = 0; i < N; ++i)
        into[i] = static_cast<std::uint8_t>(from[offset + i]);
}

}

Result<std::string> decode_base64(std::string_view text)
{
    if (!sodium_ready())
        return make_error("the cryptography library could not be initialised");
    // libsodium 1.0.18 reads every byte above 0x7f as "/", so the alphabet is
    // checked here; only then is the text's one decoding its own.
    if (text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=")
        != std::string_view::npos)
        return make_error("invalid base64 text");
    // Each 4 characters decode to at most 3 bytes, and 3 more bytes leave room for an unpadded
    // tail: 56 characters get a 45-byte buffer.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    char const* end = nullptr;
    // `end` tells where decoding stopped, so text that decodes only in part, such as padding
    // followed by more characters, is refused rather than cut short.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
            nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.data() + text.size())
        return make_error("invalid base64 text");
    // Shrinks to the bytes actually decoded.
    bytes.resize(length);
    return std::move(bytes);
}

Result<MinisignPublicKey> parse_public_key_file(std::string_view text)
{
    using R = Result<MinisignPublicKey>;
    auto lines = split_lines(text);
    // Blank lines at the end are dropped, so a key file ending in one or more newlines still
    // counts as exactly two lines.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    if (lines.size() != 2 || !lines[0].starts_with(k_untrusted_prefix))
        return make_error("the public key is not a minisign public key file");
    auto bytes = decode_base64(lines[1]);
    if (!bytes)
        return make_error("the public key line is not valid base64");
    auto const& raw = bytes.value();
    // 42 bytes: the tag "Ed", an 8-byte key id at offset 2, then the 32-byte public key at offset
    // 10.
    if (raw.size() != 2 + 8 + 32 || raw[0] != 'E' || raw[1] != 'd')
        return make_error("the public key is not an Ed25519 minisign key");
    MinisignPublicKey key;
    copy_bytes(key.key_id, raw, 2);
    copy_bytes(key.key, raw, 10);
    return key;
}

// The setting is base64 of the whole key file, so the text is decoded twice: once here, and again
// for the key line inside the file.
Result<MinisignPublicKey> parse_public_key_setting(std::string_view text)
{
    auto file = decode_base64(text);
    if (!file)
        return make_error("the configured public key is not valid base64");
    return parse_public_key_file(file.value());
}

Result<MinisignSignature> parse_signature_file(std::string_view text)
{
    using R = Result<MinisignSignature>;
    auto lines = split_lines(text);
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    // Four lines in order: untrusted comment, signature, trusted comment, global signature.
    if (lines.size() != 4 || !lines[0].starts_with(k_untrusted_prefix) || !lines[2].starts_with(k_trusted_prefix))
        return make_error("the signature is not a minisign signature file");

    auto signature_bytes = decode_base64(lines[1]);
    // 74 bytes: a 2-byte algorithm tag, the 8-byte key id at offset 2 and the 64-byte signature at
    // offset 10.
    if (!signature_bytes || signature_bytes.value().size() != 2 + 8 + 64)
        return make_error("the signature line is malformed");
    auto const& raw = signature_bytes.value();
    MinisignSignature signature;
    // Both tags are parsed so that a legacy signature is refused later with its own explanation
    // rather than as unsupported.
    if (raw[0] == 'E' && raw[1] == 'd')
        signature.algorithm = SignatureAlgorithm::legacy;
    else if (raw[0] == 'E' && raw[1] == 'D')
        signature.algorithm = SignatureAlgorithm::prehashed;
    else
        return make_error("the signature uses an unsupported algorithm");
    copy_bytes(signature.key_id, raw, 2);
    copy_bytes(signature.signature, raw, 10);

    signature.trusted_comment = std::string(lines[2].substr(k_trusted_prefix.size()));
    auto global = decode_base64(lines[3]);
    if (!global || global.value().size() != 64)
        return make_error("the global signature line is malformed");
    copy_bytes(signature.global_signature, global.value(), 0);
    return std::move(signature);
}

namespace {

// Whether `text` is `lower` in any case of its letters.
bool equal_folded(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < lower.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i])
            return false;
    return true;
}

bool ends_with_folded(std::string_view text, std::string_view lower)
{
    return text.size() >= lower.size() && equal_folded(text.substr(text.size() - lower.size()), lower);
}

// Release tags are often written with a leading "v"; it is not part of the
// version.
std::string_view without_v(std::string_view version)
{
    // The "v" goes only before a digit: "v1.2" becomes "1.2", while "v" and "vx" stay as they are.
    if (version.size() > 1 && version[0] == 'v' && std::isdigit(static_cast<unsigned char>(version[1])))
        version.remove_prefix(1);
    return version;
}

bool is_name_separator(char c) { return c == '-' || c == '_' || c == '.'; }

}

// Example: "Zorvik-v1.4.0-x86_64.AppImage" loses ".appimage", then "-x86_64", leaving
// "Zorvik-v1.4.0"; the prefix matches in any case, and "v1.4.0" gives "1.4.0".
std::optional<std::string> version_in_file_name(std::string_view name)
{
    // Lower case; the name is compared without regard to case.
    constexpr std::string_view extensions[]
        = {".appimage", ".tar.gz", ".tar.xz", ".tar.zst", ".tgz", ".zip", ".deb", ".rpm", ".bin"};
    constexpr std::string_view platform_parts[] = {"x86_64", "amd64", "x64", "aarch64", "arm64", "armv7l", "armv7",
        "armhf", "i686", "i386", "linux", "gnu", "musl", "unknown"};
    constexpr std::string_view product = "zorvik";

    // Only the first matching extension is removed.
    for (auto extension : extensions)
        if (ends_with_folded(name, extension)) {
            name.remove_suffix(extension.size());
            break;
        }
    // Each part goes with the separator before it, so that a version is
    // never cut inside.
    for (bool cut = true; cut;) {
        cut = false;
        for (auto part : platform_parts)
            if (name.size() > part.size() && ends_with_folded(name, part)
                && is_name_separator(name[name.size() - part.size() - 1])) {
                name.remove_suffix(part.size() + 1);
                cut = true;
            }
    }
    // At least one character must follow "zorvik-" or "zorvik_", otherwise the name names no
    // version.
    if (name.size() <= product.size() + 1 || !equal_folded(name.substr(0, product.size()), product)
        || (name[product.size()] != '-' && name[product.size()] != '_'))
        return std::nullopt;
    return std::string(without_v(name.substr(product.size() + 1)));
}

// Fields are split on spaces and tabs; "version:2.0" gives "2.0", "file:zorvik-2.0-linux.zip"
// gives "2.0" through version_in_file_name, a bare "version:" and other fields give nothing.
std::vector<std::string> signed_versions(std::string_view trusted_comment)
{
    constexpr std::string_view version_field = "version:";
    constexpr std::string_view file_field = "file:";
    std::vector<std::string> named;
    while (!trusted_comment.empty()) {
        auto const end = trusted_comment.find_first_of("\t ");
        auto const field = trusted_comment.substr(0, end);
        if (field.starts_with(version_field) && field.size() > version_field.size())
            named.emplace_back(without_v(field.substr(version_field.size())));
        else if (field.starts_with(file_field))
            if (auto version = version_in_file_name(field.substr(file_field.size())))
                named.push_back(std::move(*version));
        if (end == std::string_view::npos)
            break;
        trusted_comment.remove_prefix(end + 1);
    }
    return named;
}

Status check_signed_version(std::string_view trusted_comment, std::string_view offered_version)
{
    auto const offered = std::string(without_v(offered_version));
    auto const named = signed_versions(trusted_comment);
    // A comment that names no version is refused, not taken as matching.
    if (named.empty())
        return make_error("the package's signature names no version, so it is not taken as the offered " + offered
            + ": its trusted comment must carry version:" + offered + " or the file name zorvik-" + offered);
    // Every package the key ever signed verifies; the comment, which the
    // global signature covers, tells which release this one was signed as.
    for (auto const& version : named)
        if (version != offered)
            return make_error("the package was signed as version " + version + ", not the offered " + offered);
    return Status::success();
}

Status verify_package_fd(MinisignPublicKey const& key, MinisignSignature const& signature, int fd, PackageCopy const& copy)
{
    if (!sodium_ready())
        return make_error("the cryptography library could not be initialised");
    // The key id is compared first so that a signature from another key gets a clear message
    // instead of a failed verification.
    if (key.key_id != signature.key_id)
        return make_error("the package was signed with a different key");
    if (signature.algorithm == SignatureAlgorithm::legacy)
        return make_error(k_legacy_refused);

    // The digest is taken as the package goes by, so no more of it than one
    // buffer is ever held.
    crypto_generichash_state state;
    // An unkeyed hash with the largest output libsodium's generic hash offers, matching the digest
    // the prehashed signature covers.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        // Reads from the descriptor's current position, so the caller must have it at the start of
        // the file, as download_update does with lseek.
        auto const got = ::read(fd, buffer.data(), buffer.size());
        // A read interrupted by a signal is retried rather than taken as failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return make_error("the package cannot be read");
        if (got == 0)
            break;
        std::string_view const piece(buffer.data(), static_cast<std::size_t>(got));
        // The piece is copied before it is hashed; a failed copy ends the check, leaving whatever
        // was already written to the caller.
        if (copy && !copy(piece))
            return make_error("the package cannot be copied");
        crypto_generichash_update(
            &state, reinterpret_cast<unsigned char const*>(piece.data()), static_cast<unsigned long long>(got));
    }

    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    // The signature covers the 64-byte digest, not the file's bytes.
    bool const valid
        = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data()) == 0;
    if (!valid)
        return make_error("the package signature does not match its content");

    // The global signature binds the trusted comment to the signature, so an
    // altered comment is refused like an altered package.
    std::string global_message(signature.signature.begin(), signature.signature.end());
    global_message += signature.trusted_comment;
    if (crypto_sign_verify_detached(signature.global_signature.data(),
            reinterpret_cast<unsigned char const*>(global_message.data()), global_message.size(), key.key.data())
        != 0)
        return make_error("the signature's trusted comment has been altered");
    return Status::success();
}

// Verifies a file by path, with no copy.
Status verify_package(
    MinisignPublicKey const& key, MinisignSignature const& signature, std::filesystem::path const& path)
{
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return make_error("the package cannot be read");
    auto verdict = verify_package_fd(key, signature, fd);
    ::close(fd);
    return verdict;
}

}

namespace zorvik::services {

// Nothing here reads the package; the order means a package for another system is reported as such
// before its version is compared.
Result<PackageCheck> read_package_check(std::string_view key_setting, std::string_view signature_base64,
    std::string_view offered_version, std::string_view download_url)
{
    auto key = parse_public_key_setting(key_setting);
    if (!key)
        return make_error(key.error().message);
    auto signature_file = decode_base64(signature_base64);
    if (!signature_file)
        return make_error("the update's signature is not valid base64");
    auto signature = parse_signature_file(signature_file.value());
    if (!signature)
        return make_error(signature.error().message);
    // What the package is for is told first: a package for another system
    // often names a version that its suffix hides.
    if (auto named = check_package_names(signature.value().trusted_comment, download_url); !named)
        return named.error();
    if (auto tied = check_signed_version(signature.value().trusted_comment, offered_version); !tied)
        return tied.error();
    if (signature.value().algorithm == SignatureAlgorithm::legacy)
        return make_error(k_legacy_refused);
    return PackageCheck{key.value(), signature.value()};
}

// Any refusal, including an unreadable key or signature, deletes the file at `package`; a package
// that passes is left in place.
Status accept_package(std::string_view key_setting, std::string_view signature_base64, std::string_view offered_version,
    std::string_view download_url, int fd, std::filesystem::path const& package)
{
    auto verdict = [&]() -> Status {
        auto check = read_package_check(key_setting, signature_base64, offered_version, download_url);
        if (!check)
            return check.error();
        if (auto verified = verify_package_fd(check->key, check->signature, fd); !verified)
            return verified;
        return check_program_file(fd);
    }();
    if (verdict)
        return verdict;
    std::error_code ignored;
    std::filesystem::remove(package, ignored);
    return make_error("the update package was refused and deleted: " + verdict.error().message);
}

}
