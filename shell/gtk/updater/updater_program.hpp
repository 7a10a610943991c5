#pragma once

#include "services/services_types.hpp"

#include <string_view>

// What an update package must be before it takes the program's place. A
// valid signature only says that the release key signed the file; the key
// also signs the releases of other platforms and archives for people to
// unpack, and any of them put in place of the program would leave the user
// without one that runs.
namespace zorvik::services {

// Whether the file's first bytes (at least the ELF header) are those of an
// executable for this machine: the ELF magic, the class (32 or 64 bits) and
// byte order of this build, the current ELF version, an executable or
// position-independent executable (ET_EXEC, ET_DYN) and this build's
// machine. Fails with a text that names what differs.
Status check_program_header(std::string_view header);

// The same for the file open at `fd`, read from its start with pread (the
// descriptor's offset stays).
Status check_program_file(int fd);

// Whether the names that come with a package say it is for this machine: the
// signature's trusted comment (minisign's default carries "file:<name>") and
// the file name of its download address must name no other platform
// ("macos", "windows", ...), no other architecture ("aarch64" on x86_64,
// "i686", ...) and no archive or installer format (".tar.gz", ".zip", ".dmg",
// ".deb", ...). Fails with a text that names the word.
Status check_package_names(std::string_view trusted_comment, std::string_view download_url);

}
