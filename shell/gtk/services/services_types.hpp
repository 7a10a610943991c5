#pragma once

// The system services report failures as the shell's Result and Status; their
// helpers use the names unqualified.

#include <zorvik/shell/result.hpp>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace zorvik::services {
using shell::Error;
using shell::make_error;
using shell::Result;
using shell::Status;
}

namespace zorvik::services {

// An XDG base folder: the variable's value when it names an absolute folder,
// otherwise the fallback under HOME (for instance ".config"); fails when
// neither is set.
inline Result<std::filesystem::path> xdg_base_folder(char const* variable, char const* home_fallback)
{
    if (char const* xdg = std::getenv(variable); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg);
    if (char const* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home) / home_fallback;
    return make_error(std::string("no folder for ") + variable + ": neither it nor HOME is set");
}

// Writes all of the data to the file, going on after signals; false when the
// system refused (errno says why).
inline bool write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        auto written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}
