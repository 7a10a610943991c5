/*
 * Decides whether a signed update package can take the program's place. check_program_header
 * compares the ELF identity bytes, then the rest of the header read through the 32- or 64-bit
 * layout of this build, against constants fixed at compile time. check_program_file reads the
 * first bytes of an open file and passes them to check_program_header. check_package_names
 * lowercases the trusted comment and the last segment of the download path, and scans every word
 * start against tables of architectures, platforms and package formats. It fails on the first word
 * that points away from this machine.
 */
#include "updater/updater_program.hpp"

#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

namespace zorvik::services {

namespace {

// This build's ELF identity, which a program that is to replace it shares.
constexpr unsigned char k_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
// Class and byte order come from the compiler, so a 64-bit little-endian build accepts only 64-bit
// little-endian files.
constexpr unsigned char k_data = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
#if defined(__x86_64__)
constexpr std::uint16_t k_machine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t k_machine = EM_AARCH64;
#elif defined(__i386__)
constexpr std::uint16_t k_machine = EM_386;
#elif defined(__arm__)
constexpr std::uint16_t k_machine = EM_ARM;
#elif defined(__riscv)
constexpr std::uint16_t k_machine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr std::uint16_t k_machine = EM_PPC64;
#elif defined(__s390x__)
constexpr std::uint16_t k_machine = EM_S390;
#else
// A machine this file does not know takes no update at all.
constexpr std::uint16_t k_machine = EM_NONE;
#endif

// Used only for error texts; a machine value outside these cases is printed as its number.
std::string machine_name(std::uint16_t machine)
{
    switch (machine) {
    case EM_X86_64:
        return "x86-64";
    case EM_AARCH64:
        return "AArch64";
    case EM_386:
        return "i386";
    case EM_ARM:
        return "ARM";
    case EM_RISCV:
        return "RISC-V";
    case EM_PPC64:
        return "PowerPC 64";
    case EM_S390:
        return "s390";
    default:
        return "machine " + std::to_string(machine);
    }
}

// The header is copied with memcpy rather than cast in place, because the char buffer carries no
// alignment promise. The identity bytes were already checked by the caller. When k_machine is
// EM_NONE, the machine test fails for every file.
template<typename Header>
Status check_header_fields(std::string_view bytes)
{
    if (bytes.size() < sizeof(Header))
        return make_error("the package is not a program: its ELF header is cut short");
    Header header;
    std::memcpy(&header, bytes.data(), sizeof(Header));
    if (header.e_version != EV_CURRENT)
        return make_error("the package is not a program for this system: it has an unknown ELF version");
    if (header.e_type != ET_EXEC && header.e_type != ET_DYN)
        return make_error("the package is not a program: its ELF file is not an executable");
    if (header.e_machine != k_machine || k_machine == EM_NONE)
        return make_error("the package is a program for " + machine_name(header.e_machine) + ", not for this "
            + machine_name(k_machine) + " machine");
    return Status::success();
}

// The words that say a package is for another system or is no program at
// all, each a whole word of a name or comment: "aarch64" in
// "zorvik-1.0.0-aarch64", never in "aarch64x". Architectures go by family,
// so that "amd64" and "x64" count as this machine on x86_64.
struct Architecture {
    std::string_view word;
    std::string_view family;
};
// The whole table is scanned at each word start, so order does not matter. On x86_64, "amd64",
// "x64" and "x86-64" pass, while "i686" (family x86) fails.
constexpr std::array k_architectures{
    Architecture{"x86_64", "x86_64"},
    Architecture{"x86-64", "x86_64"},
    Architecture{"amd64", "x86_64"},
    Architecture{"x64", "x86_64"},
    Architecture{"aarch64", "aarch64"},
    Architecture{"arm64", "aarch64"},
    Architecture{"armv8", "aarch64"},
    Architecture{"i386", "x86"},
    Architecture{"i486", "x86"},
    Architecture{"i586", "x86"},
    Architecture{"i686", "x86"},
    Architecture{"x86", "x86"},
    Architecture{"ia32", "x86"},
    Architecture{"arm", "arm"},
    Architecture{"armv6", "arm"},
    Architecture{"armv7", "arm"},
    Architecture{"armv7l", "arm"},
    Architecture{"armhf", "arm"},
    Architecture{"armel", "arm"},
    Architecture{"riscv64", "riscv64"},
    Architecture{"riscv", "riscv64"},
    Architecture{"ppc64le", "ppc64"},
    Architecture{"ppc64", "ppc64"},
    Architecture{"powerpc64le", "ppc64"},
    Architecture{"s390x", "s390x"},
    Architecture{"mips", "mips"},
    Architecture{"mips64", "mips"},
    Architecture{"mipsel", "mips"},
    Architecture{"loongarch64", "loongarch64"},
};
#if defined(__x86_64__)
constexpr std::string_view k_family = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view k_family = "aarch64";
#elif defined(__i386__)
constexpr std::string_view k_family = "x86";
#elif defined(__arm__)
constexpr std::string_view k_family = "arm";
#elif defined(__riscv)
constexpr std::string_view k_family = "riscv64";
#elif defined(__powerpc64__)
constexpr std::string_view k_family = "ppc64";
#elif defined(__s390x__)
constexpr std::string_view k_family = "s390x";
#else
// With no family known, every architecture word in a name differs from this build's family and
// fails.
constexpr std::string_view k_family = "";
#endif

// Any of these as a whole word fails regardless of architecture; "linux" is not among them, so a
// Linux package's name passes.
constexpr std::array<std::string_view, 22> k_platforms{"darwin", "macos", "macosx", "osx", "mac", "apple", "universal",
    "windows", "win", "win32", "win64", "msvc", "mingw", "freebsd", "openbsd", "netbsd", "dragonfly", "solaris",
    "illumos", "android", "ios", "haiku"};

// After a ".": archives and installers to unpack or run, not the program.
constexpr std::array<std::string_view, 33> k_formats{"tar.gz", "tar.xz", "tar.zst", "tar.bz2", "tar.lz", "tar", "tgz",
    "txz", "tbz", "tbz2", "zip", "7z", "rar", "gz", "xz", "zst", "bz2", "lz", "dmg", "pkg", "mpkg", "app", "msi",
    "msix", "exe", "appx", "deb", "rpm", "apk", "snap", "flatpak", "iso", "jar"};

// These characters define word boundaries on both sides; ':' and tab make the fields of a trusted
// comment such as "file:zorvik-1.2.0" separate words.
bool is_separator(char c) { return std::string_view(" \t\r\n:/-_.+=,;()[]'\"").find(c) != std::string_view::npos; }

// Whether `word` stands at `at` of `text` as a whole word.
bool word_at(std::string_view text, std::size_t at, std::string_view word)
{
    // Only the end of the word is tested here; check_names_in makes sure `at` is a word start.
    // substr clamps at the text's end, so a word that runs off the text fails the comparison.
    if (text.substr(at, word.size()) != word)
        return false;
    auto const after = at + word.size();
    return after == text.size() || is_separator(text[after]);
}

// The first word of `words` at `at`, the longest when several fit there.
template<typename Words, typename Word>
std::string_view longest_at(std::string_view text, std::size_t at, Words const& words, Word word_of)
{
    // Several entries can fit at one place when a shorter one ends at a separator. In "x86_64",
    // both "x86" (followed by '_') and "x86_64" match, and only the longer one names the right
    // family. In "tar.gz", "tar" and "tar.gz" both match. The result is an empty view when nothing
    // fits.
    std::string_view found;
    for (auto const& entry : words) {
        std::string_view const word = word_of(entry);
        if (word.size() > found.size() && word_at(text, at, word))
            found = word;
    }
    return found;
}

Status check_names_in(std::string_view original, std::string_view what)
{
    // The tables are lowercase, so "Windows" or "AArch64" match once lowered.
    std::string text(original);
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Positions inside a word are skipped, so "arm" inside "alarm" or "x64" inside "linux64"
        // is never looked at.
        if (at > 0 && !is_separator(text[at - 1]))
            continue;
        // Formats count only as extensions after a dot: "zorvik-1.2.0.deb" fails, while a "deb"
        // set off by '-' is not read as a format.
        if (at > 0 && text[at - 1] == '.') {
            auto const format = longest_at(text, at, k_formats, [](std::string_view w) { return w; });
            if (!format.empty())
                return make_error(std::string(what) + " names a ." + std::string(format)
                    + " file, an archive or installer rather than the program");
        }
        auto const platform = longest_at(text, at, k_platforms, [](std::string_view w) { return w; });
        // "arm64" is no "arm", nor "windows" a "win": the longest word wins.
        auto const architecture = longest_at(text, at, k_architectures, [](Architecture const& a) { return a.word; });
        // A platform word wins over an architecture word of equal or shorter length found at the
        // same place.
        if (!platform.empty() && platform.size() >= architecture.size())
            return make_error(std::string(what) + " names another platform (" + std::string(platform) + ")");
        if (architecture.empty())
            continue;
        // The lookup always finds an entry, since `architecture` was taken from this same table.
        auto const entry = std::find_if(k_architectures.begin(), k_architectures.end(),
            [&](Architecture const& a) { return a.word == architecture; });
        if (entry->family != k_family)
            return make_error(std::string(what) + " names another architecture (" + std::string(architecture)
                + "), not this machine's");
        // Continues after the word, so pieces after its own separators, such as "64" in "x86_64",
        // are not scanned again.
        at += architecture.size() - 1;
    }
    return Status::success();
}

}

// The identity bytes are tested before any struct is read. Because EI_CLASS must equal this
// build's class, a 32-bit file on a 64-bit build is reported as 32-bit instead of being read
// through the wrong layout.
Status check_program_header(std::string_view bytes)
{
    if (bytes.size() < EI_NIDENT || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0)
        return make_error("the package is not a program: it is not an ELF file");
    auto const ident = reinterpret_cast<unsigned char const*>(bytes.data());
    if (ident[EI_CLASS] != k_class)
        return make_error(std::string("the package is not a program for this system: it is a ")
            + (ident[EI_CLASS] == ELFCLASS32        ? "32-bit"
                    : ident[EI_CLASS] == ELFCLASS64 ? "64-bit"
                                                    : "unknown")
            + " ELF file");
    if (ident[EI_DATA] != k_data)
        return make_error("the package is not a program for this system: its ELF byte order differs");
    if (ident[EI_VERSION] != EV_CURRENT)
        return make_error("the package is not a program for this system: it has an unknown ELF version");
    // Only the layout of this build's class is instantiated; the other is unreachable once
    // EI_CLASS has matched k_class.
    if constexpr (k_class == ELFCLASS64)
        return check_header_fields<Elf64_Ehdr>(bytes);
    else
        return check_header_fields<Elf32_Ehdr>(bytes);
}

Status check_program_file(int fd)
{
    // Sized for the larger 64-bit header, which also covers a 32-bit one.
    std::array<char, sizeof(Elf64_Ehdr)> header{};
    std::size_t got = 0;
    // pread may return fewer bytes than asked, so the loop keeps reading at growing offsets until
    // the buffer is full, the file ends (n == 0) or a real error occurs. Calls interrupted by a
    // signal are retried. A file shorter than the header is passed on as is and fails for being
    // cut short.
    while (got < header.size()) {
        auto const n = ::pread(fd, header.data() + got, header.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return make_error("the package cannot be read");
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return check_program_header(std::string_view(header.data(), got));
}

Status check_package_names(std::string_view trusted_comment, std::string_view download_url)
{
    // The trusted comment is checked first, so its failure is the one reported when both names are
    // wrong.
    if (auto checked = check_names_in(trusted_comment, "the package's signature"); !checked)
        return checked;
    // The last segment of the address's path, after its host.
    auto address = download_url.substr(0, std::min(download_url.find_first_of("?#"), download_url.size()));
    if (auto const scheme_end = address.find("://"); scheme_end != std::string_view::npos)
        address.remove_prefix(scheme_end + 3);
    auto const path_start = address.find('/');
    auto const path = path_start == std::string_view::npos ? std::string_view() : address.substr(path_start);
    // Without a path, rfind on the empty view answers npos, and npos + 1 wraps to 0. An empty name
    // is then checked, which passes.
    return check_names_in(path.substr(path.rfind('/') + 1), "the package's download address");
}

}
