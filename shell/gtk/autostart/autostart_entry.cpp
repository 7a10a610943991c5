/*
 * Writes, removes and checks a desktop entry that launches the program at login for the current
 * user. autostart_entry_path names the file from the settings. autostart_entry_text builds the
 * entry's lines, passing each part of the Exec line through exec_quote. enable_autostart first
 * refuses any program path that check_entry_program rejects, then writes through a temporary file
 * and a rename. current_program reads the running program's path on its first call and keeps that
 * answer, success or failure, for every later call.
 */
#include "autostart/autostart_entry.hpp"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvik::services {

namespace {

// Joins a label with the C library's text for an errno value, giving "<what>: <reason>".
std::string system_text(char const* what, int error) { return std::string(what) + ": " + std::strerror(error); }

}

std::string exec_quote(std::string_view argument)
{
    // Quoting runs in two layers: Exec-line quoting first, then escaping for the string value. For
    // `a b$`, the space forces quotes and `$` gets a backslash, giving `"a b\$"`; the second pass
    // doubles that backslash to `"a b\\$"`. An argument such as "--minimized" passes through both
    // layers unchanged.
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    // An empty argument is quoted so that it stays on the line as "" instead of disappearing.
    bool needs_quotes = argument.empty() || argument.find_first_of(reserved) != std::string_view::npos;
    std::string quoted;
    if (needs_quotes)
        quoted += '"';
    for (char c : argument) {
        if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\'))
            quoted += '\\';
        // A percent sign starts a field code in Exec, so it is doubled whether quoted or not:
        // "100%" becomes "100%%".
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    if (needs_quotes)
        quoted += '"';
    // The Exec value is itself a string value, whose own escape character is
    // the backslash.
    std::string value;
    for (char c : quoted) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value;
}

std::string autostart_entry_text(AutostartSettings const& settings, std::filesystem::path const& program)
{
    // The program's path comes first, then each argument, each quoted on its own and joined by
    // single spaces.
    std::string exec = exec_quote(program.string());
    for (auto const& argument : settings.args)
        exec += ' ' + exec_quote(argument);
    // Carriage returns and line feeds are dropped so the name cannot start a key line of its own;
    // other characters are kept.
    std::string name;
    for (char c : settings.app_name)
        if (c != '\n' && c != '\r')
            name += c;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name="
        + name
        + "\n"
          "Exec="
        + exec
        + "\n"
          "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n";
}

Result<std::filesystem::path> autostart_entry_path(AutostartSettings const& settings)
{
    auto config = xdg_base_folder("XDG_CONFIG_HOME", ".config");
    if (!config)
        return config.error();
    // For entry_name "zorvik" this gives <config folder>/autostart/zorvik.desktop.
    return *config / "autostart" / (settings.entry_name + ".desktop");
}

Status check_entry_program(std::filesystem::path const& program)
{
    auto const& text = program.native();
    // Any byte below 0x20 or the byte 0x7f counts, the tab included; bytes from 0x80 up pass here
    // and are left to the UTF-8 check.
    bool const controls = std::any_of(text.begin(), text.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (controls)
        return make_error("cannot launch the program at login: its path holds a line break, a tab or another control "
                          "character, which a desktop entry cannot carry");
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return make_error("cannot launch the program at login: its path is not UTF-8 text, which a desktop entry "
                          "must be");
    return Status::success();
}

Status enable_autostart(AutostartSettings const& settings, std::filesystem::path const& program)
{
    if (auto usable = check_entry_program(program); !usable)
        return usable;
    auto path = autostart_entry_path(settings);
    if (!path)
        return make_error(path.error().message);
    std::error_code error;
    // Succeeds without error when the folder already exists.
    std::filesystem::create_directories(path.value().parent_path(), error);
    if (error)
        return make_error("cannot create " + path.value().parent_path().string() + ": " + error.message());

    // The temporary file sits beside the entry so the rename stays on one file system and replaces
    // the entry in one step. mkstemp fills in the six Xs and creates the file exclusively, with
    // owner-only permissions, which the fchmod below widens to 0644.
    std::string temporary = path.value().string() + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return make_error(system_text("cannot create the autostart entry", errno));
    auto text = autostart_entry_text(settings, program);
    // Each step runs only if the one before it succeeded; fsync makes the text reach the disk
    // before the rename makes it the entry.
    bool ok = ::fchmod(fd, 0644) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
    // errno is saved before close can change it. close runs whether or not the steps above
    // succeeded, so the descriptor is released on every path.
    int saved = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temporary.c_str(), path.value().c_str()) == 0)
        return Status::success();
    // Takes errno when it is set (from close or rename), else the value saved after the write. The
    // temporary is then unlinked so no partial file is left behind.
    saved = errno ? errno : saved;
    ::unlink(temporary.c_str());
    return make_error(system_text("cannot write the autostart entry", saved));
}

Status disable_autostart(AutostartSettings const& settings)
{
    auto path = autostart_entry_path(settings);
    if (!path)
        return make_error(path.error().message);
    // An entry that does not exist (ENOENT) counts as already disabled.
    if (::unlink(path.value().c_str()) != 0 && errno != ENOENT)
        return make_error(system_text("cannot remove the autostart entry", errno));
    return Status::success();
}

Result<bool> autostart_enabled(AutostartSettings const& settings)
{
    auto path = autostart_entry_path(settings);
    if (!path)
        return make_error(path.error().message);
    // Only the file's existence is checked; its content is not read.
    return ::access(path.value().c_str(), F_OK) == 0;
}

std::filesystem::path program_from_exe_link(std::string_view link_text)
{
    constexpr std::string_view deleted_mark = " (deleted)";
    // "/usr/bin/zorvik (deleted)" becomes "/usr/bin/zorvik"; a path without the mark is kept
    // whole.
    if (link_text.ends_with(deleted_mark))
        link_text.remove_suffix(deleted_mark.size());
    return std::filesystem::path(link_text);
}

Result<std::filesystem::path> current_program()
{
    // The function-local static runs the lambda once, on the first call. A failure is kept as
    // well, so later calls return the same error without reading the link again.
    static Result<std::filesystem::path> const noted = []() -> Result<std::filesystem::path> {
        std::error_code error;
        auto link = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error)
            return make_error("cannot find the program's own file: " + error.message());
        return program_from_exe_link(link.native());
    }();
    return noted;
}

}
