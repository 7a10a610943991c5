// Any text through the minisign readers the updater trusts. The first byte
// picks the reader: a public-key file, the configured key form (base64 of a
// key file), a signature file, or plain base64. What a reader takes writes
// back to a file that reads back equal; base64 is taken only in its one
// canonical form. Every signature that reads is verified against a fixed
// package and key, and only the genuine pre-hashed signature of that package
// passes (its genuine legacy signature is refused, as every legacy one). The
// versions its trusted comment names are parts of its fields, and the
// comment ties the package to a version exactly when it names that version
// and no other. Two more readers take the bytes as the start of a package
// (taken exactly when its ELF header is that of a program for this machine)
// and as a trusted comment and download address (taken the same in any case
// of letters, and never once another architecture, platform or an archive's
// extension is added to a name that was taken).

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <sodium.h>

#include <algorithm>

#include <elf.h>

#include <cstring>

#include "harness.hpp"
#include "updater/updater_minisign.hpp"
#include "updater/updater_program.hpp"

using namespace zorvik;
using namespace zorvik::services;

namespace {

// A key made for this target only; its secret half was thrown away after it
// signed the package below in both forms.
constexpr std::string_view k_key_file = "untrusted comment: minisign public key 86CE8014FB3CBB0C\n"
                                        "RWQMuzz7FIDOhgBoGdsVI+6lRQrpxTa+qeLbgzrWgCCPif4/7ZKxGcPZ\n";
constexpr std::string_view k_package = "the update package the fuzz target checks signatures against\n";
constexpr std::string_view k_genuine[] = {
    "untrusted comment: signature from minisign secret key\n"
    "RUQMuzz7FIDOhjrbepBBDqFDVfL1RAcR+eTmZLFrCWGu4p6AA6MLEYPU7PmSTZmlmsJ+q3ru0NrTY+v9JbxEWWj3sUKbI8oBfwY=\n"
    "trusted comment: file:package\n"
    "gYdAjO/vezsNxKV7i0BK9mZbzc55iI7WRG9k2mcEBfL8AFvPKKSbFA/dcR+9Kk/B2UCBKL1fmSuI4O+mwNn5DQ==\n",
    "untrusted comment: signature from minisign secret key\n"
    "RWQMuzz7FIDOhiA8NHYIkm0Tq18jjpulai0mXPSUpTUs7ueI1Llpo9+6MJjRfsrEgqRhxqQN/LkVV8MKlSMxsow3/dSmDFSqawU=\n"
    "trusted comment: file:package\n"
    "SO/La66DXCBDrNuRa3xxGAwjSFgxWzLDWIFCZZS5zbyHLeRIAaZu7uYOML+NhIkBCfjfy8XAAAyOrKrmCN4DDw==\n",
};

std::string base64(std::string_view bytes)
{
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(),
        sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

template<std::size_t N>
std::string bytes_of(std::array<std::uint8_t, N> const& from)
{
    return std::string(from.begin(), from.end());
}

bool same(MinisignSignature const& a, MinisignSignature const& b)
{
    return a.algorithm == b.algorithm && a.key_id == b.key_id && a.signature == b.signature
        && a.trusted_comment == b.trusted_comment && a.global_signature == b.global_signature;
}

struct Fixture {
    MinisignPublicKey key;
    std::vector<MinisignSignature> genuine;
    std::string package_path;
};

// The package lives in a memory file, so that no file is left behind.
Fixture const& fixture()
{
    static Fixture const f = [] {
        Fixture out;
        auto key = parse_public_key_file(k_key_file);
        fuzz::require(key.ok(), "the fixed key reads");
        out.key = key.value();
        for (auto text : k_genuine) {
            auto signature = parse_signature_file(text);
            fuzz::require(signature.ok(), "a genuine signature reads", text);
            out.genuine.push_back(signature.value());
        }
        int fd = ::memfd_create("zorvik-fuzz-package", MFD_CLOEXEC);
        fuzz::require(fd >= 0, "cannot create the package");
        fuzz::require(::write(fd, k_package.data(), k_package.size()) == static_cast<ssize_t>(k_package.size()),
            "cannot write the package");
        out.package_path = "/proc/self/fd/" + std::to_string(fd);
        for (auto const& signature : out.genuine)
            fuzz::require(verify_package(out.key, signature, out.package_path).ok()
                    == (signature.algorithm == SignatureAlgorithm::prehashed),
                "a genuine pre-hashed signature verifies, a legacy one never");
        return out;
    }();
    return f;
}

void check_key(Result<MinisignPublicKey> const& key, std::string_view text)
{
    if (!key)
        return;
    auto const file = "untrusted comment: k\n" + base64("Ed" + bytes_of(key.value().key_id) + bytes_of(key.value().key));
    auto again = parse_public_key_file(file);
    fuzz::require(again.ok() && again.value().key == key.value().key && again.value().key_id == key.value().key_id,
        "a key writes back to a file that reads back equal", text);
}

void check_signature(std::string_view text)
{
    auto signature = parse_signature_file(text);
    if (!signature)
        return;
    auto const& s = signature.value();
    // Each line loses one carriage return before its line end, so "\r\n" ends
    // keep a comment that itself ends in one.
    auto const file = "untrusted comment: s\r\n"
        + base64(std::string(s.algorithm == SignatureAlgorithm::legacy ? "Ed" : "ED") + bytes_of(s.key_id)
            + bytes_of(s.signature))
        + "\r\ntrusted comment: " + s.trusted_comment + "\r\n" + base64(bytes_of(s.global_signature)) + "\r\n";
    auto again = parse_signature_file(file);
    fuzz::require(again.ok() && same(again.value(), s), "a signature writes back to a file that reads back equal", text);

    auto const named = signed_versions(s.trusted_comment);
    for (auto const& version : named)
        fuzz::require(!version.empty() && version.find_first_of("\t ") == std::string::npos
                && s.trusted_comment.find(version) != std::string::npos,
            "a signed version is part of a field of the comment", text);
    for (std::string_view offered :
        {named.empty() ? std::string_view("0.9.1") : named.front(), std::string_view("0.9.1")}) {
        bool const tied
            = !named.empty() && std::all_of(named.begin(), named.end(), [&](auto const& v) { return v == offered; });
        fuzz::require(check_signed_version(s.trusted_comment, offered).ok() == tied,
            "a package is tied to a version only when its comment names that one alone", text);
    }

    auto const& f = fixture();
    bool const genuine = s.algorithm == SignatureAlgorithm::prehashed
        && std::any_of(f.genuine.begin(), f.genuine.end(), [&](auto const& g) { return same(g, s); });
    auto verdict = verify_package(f.key, s, f.package_path);
    fuzz::require(verdict.ok() == genuine, genuine ? "a genuine signature verifies" : "only a genuine signature verifies",
        text);
}

// The header as this machine's programs have it, read field by field.
bool is_program_for_this_machine(std::string_view bytes)
{
    using Header = std::conditional_t<sizeof(void*) == 8, Elf64_Ehdr, Elf32_Ehdr>;
    if (bytes.size() < sizeof(Header))
        return false;
    Header h;
    std::memcpy(&h, bytes.data(), sizeof h);
    static Header const self = [] {
        Header own{};
        int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        fuzz::require(
            fd >= 0 && ::read(fd, &own, sizeof own) == static_cast<ssize_t>(sizeof own), "cannot read myself");
        ::close(fd);
        return own;
    }();
    return std::memcmp(h.e_ident, ELFMAG, SELFMAG) == 0 && h.e_ident[EI_CLASS] == self.e_ident[EI_CLASS]
        && h.e_ident[EI_DATA] == self.e_ident[EI_DATA] && h.e_ident[EI_VERSION] == EV_CURRENT
        && h.e_version == EV_CURRENT && (h.e_type == ET_EXEC || h.e_type == ET_DYN) && h.e_machine == self.e_machine;
}

void check_program(std::string_view bytes)
{
    fuzz::require(check_program_header(bytes).ok() == is_program_for_this_machine(bytes),
        "only a program for this machine is taken", bytes);
}

std::string with_case(std::string_view text, int (*change)(int))
{
    std::string out(text);
    for (auto& c : out)
        c = static_cast<char>(change(static_cast<unsigned char>(c)));
    return out;
}

// The bytes up to the first line end are the comment, the rest the address.
void check_names(std::string_view text)
{
    auto const cut = std::min(text.find('\n'), text.size());
    auto const comment = text.substr(0, cut);
    auto const url = cut < text.size() ? text.substr(cut + 1) : std::string_view();
    bool const taken = check_package_names(comment, url).ok();
    fuzz::require(check_package_names(with_case(comment, ::toupper), with_case(url, ::tolower)).ok() == taken,
        "names are read in any case", text);
    if (!taken)
        return;
#if defined(__x86_64__)
    constexpr std::string_view other_arch = "-aarch64";
#else
    constexpr std::string_view other_arch = "-x86_64";
#endif
    for (std::string_view added :
        {other_arch, std::string_view("-windows"), std::string_view(".tar.gz"), std::string_view(".dmg")}) {
        auto const named = std::string(comment) + " file:zorvik-1.0.0" + std::string(added);
        fuzz::require(!check_package_names(named, url).ok(), "a comment that adds another target is refused", named);
        auto const address = "https://downloads.example/zorvik-1.0.0" + std::string(added);
        fuzz::require(
            !check_package_names(comment, address).ok(), "an address that adds another target is refused", address);
    }
}

void check_base64(std::string_view text)
{
    auto bytes = decode_base64(text);
    if (!bytes)
        return;
    fuzz::require(base64(bytes.value()) == text, "base64 is taken only in its canonical form", text);
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    fixture();
    std::string_view const text(reinterpret_cast<char const*>(data) + 1, size - 1);
    switch (data[0] % 6) {
    case 0:
        check_key(parse_public_key_file(text), text);
        break;
    case 1:
        check_key(parse_public_key_setting(text), text);
        break;
    case 2:
        check_signature(text);
        break;
    case 4:
        check_program(text);
        break;
    case 5:
        check_names(text);
        break;
    default:
        check_base64(text);
        break;
    }
    return 0;
}
