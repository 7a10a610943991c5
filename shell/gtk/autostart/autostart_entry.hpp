#pragma once

#include "services/services_types.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Launch at login on Linux: an XDG autostart desktop entry for the current
// user, "$XDG_CONFIG_HOME/autostart/<name>.desktop" (or ~/.config/autostart).
namespace zorvik::services {

struct AutostartSettings {
    std::string app_name; // shown by session managers, "Zorvik"
    std::string entry_name; // file name without ".desktop"
    std::vector<std::string> args; // the launch arguments, here only "--minimized"
};

// One argument of an Exec line, quoted and escaped as desktop entries require
// (reserved characters inside double quotes, "%" doubled, backslashes of the
// string value doubled).
std::string exec_quote(std::string_view argument);

// The entry's text for the program at `program` with the settings' arguments.
std::string autostart_entry_text(AutostartSettings const& settings, std::filesystem::path const& program);

// Where the entry lives, from the environment; fails when neither
// XDG_CONFIG_HOME nor HOME names an absolute folder.
Result<std::filesystem::path> autostart_entry_path(AutostartSettings const& settings);

// Whether the program's path can stand in an entry. An entry is UTF-8 text,
// one key a line, so a path with a line break, a tab or another control
// character, or bytes that are not UTF-8, would break it or add lines of its
// own (a second Exec=, say). Fails with a text saying so.
Status check_entry_program(std::filesystem::path const& program);

// Writes the entry atomically (a temporary file in the same folder, then a
// rename), creating the folder when needed. Fails for a program path that
// check_entry_program refuses, writing nothing, or with the system's text.
Status enable_autostart(AutostartSettings const& settings, std::filesystem::path const& program);

// Removes the entry; an entry that is already gone is not an error.
Status disable_autostart(AutostartSettings const& settings);

Result<bool> autostart_enabled(AutostartSettings const& settings);

// The running program's own file. It is read from /proc/self/exe once, at
// the first call (start-up makes it): after an update has renamed a new file
// over the running one, the link names the old, unlinked file with
// " (deleted)" appended, yet launch at login and the next update must name the
// path itself.
Result<std::filesystem::path> current_program();

// The program's path from the text of its /proc/<pid>/exe link: the text with
// the kernel's " (deleted)" mark taken off.
std::filesystem::path program_from_exe_link(std::string_view link_text);

}
