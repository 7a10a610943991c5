/*
 * Runs the headless program named by ZORVIK_HEADLESS as a child process and captures its output
 * for the tests. Input lines are first written to a file in a private temporary folder; that file
 * becomes the child's standard input, and its standard output and error go to two more files
 * there. run_driver waits for the child to exit before reading them back, so each Transcript holds
 * all the output, split into lines. The remaining helpers build, by plain concatenation, the exact
 * JSON lines that tests send or compare text for text.
 */
#include "driver.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

std::string read_file(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TempDir {
    std::string path;
    TempDir()
    {
        char const* base = std::getenv("TMPDIR");
        // Uses TMPDIR when it is set and not empty, otherwise /tmp.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zorvik-driver-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    // Removes only the three files run_driver creates, then the folder. If anything else was in
    // it, rmdir fails and the folder stays.
    ~TempDir()
    {
        for (char const* name : {"/in", "/out", "/err"})
            ::unlink((path + name).c_str());
        ::rmdir(path.c_str());
    }
};

}

std::vector<std::string> Transcript::after_ready() const
{
    // rfind with position 0 only tests whether the line starts with the prefix. When the first
    // line is not a ready line, all lines are returned.
    if (lines.empty() || lines.front().rfind("{\"ready\":", 0) != 0)
        return lines;
    return {lines.begin() + 1, lines.end()};
}

std::string const& Transcript::ready() const
{
    // A function-local static gives an empty string whose reference stays valid after return.
    static std::string const none;
    return lines.empty() ? none : lines.front();
}

Transcript run_driver(std::vector<std::string> const& input, std::vector<std::string> const& flags)
{
    TempDir dir;
    {
        std::ofstream in(dir.path + "/in", std::ios::binary);
        for (auto const& line : input)
            in << line << '\n';
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The spawn actions open the child's descriptors 0, 1 and 2 on the three files; the output
    // files are created with mode 0600.
    posix_spawn_file_actions_addopen(&actions, 0, (dir.path + "/in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir.path + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (dir.path + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The same path serves as argv[0] and as the path posix_spawn runs, so no PATH search takes
    // place.
    std::vector<std::string> args{ZORVIK_HEADLESS};
    for (auto const& flag : flags)
        args.push_back(flag);
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The child inherits this process's environment, so variables a test sets reach the program.
    int const spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start the headless program");
    int status = 0;
    // Blocks with no timeout until the child exits.
    waitpid(pid, &status, 0);

    Transcript transcript;
    // A child killed by a signal gets 128 plus the signal number, as shells report it; for
    // example, a SIGKILL (9) gives 137.
    transcript.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::istringstream out(read_file(dir.path + "/out"));
    for (std::string line; std::getline(out, line);)
        transcript.lines.push_back(line);
    transcript.standard_error = read_file(dir.path + "/err");
    return transcript;
}

std::string call(int id, std::string const& command, std::string const& args, std::string const& window)
{
    // command and window are placed between quotes as they are, and args is inserted as raw JSON
    // text.
    return "{\"id\":" + std::to_string(id) + ",\"window\":\"" + window + "\",\"invoke\":\"" + command
        + "\",\"args\":" + args + "}";
}

std::string windows_line(std::vector<WindowState> const& windows)
{
    // Any label other than main, tray or quick-add gets the preferences row.
    auto attributes = [](std::string const& label) -> std::string {
        if (label == "main")
            return R"("route":"index.html","title":"Zorvik","width":1200,"height":800,"minWidth":900,"minHeight":600,"resizable":true,"decorated":true)";
        if (label == "tray")
            return R"("route":"/#/tray","title":"","width":320,"height":400,"minWidth":null,"minHeight":null,"resizable":false,"decorated":false)";
        if (label == "quick-add")
            return R"("route":"/#/quick-add","title":"Quick Add Task","width":500,"height":220,"minWidth":null,"minHeight":null,"resizable":false,"decorated":false)";
        return R"("route":"/#/preferences","title":"Preferences","width":600,"height":500,"minWidth":null,"minHeight":null,"resizable":false,"decorated":true)";
    };
    std::string out = "{\"windows\":[";
    for (std::size_t i = 0; i < windows.size(); ++i) {
        auto const& w = windows[i];
        if (i)
            out += ",";
        bool const on_top = w.label == "quick-add";
        // Only quick-add is always on top, and every window except tray is centered.
        bool const centered = w.label != "tray";
        out += "{\"label\":\"" + w.label + "\"," + attributes(w.label) + ",\"visible\":"
            + (w.visible ? "true" : "false") + ",\"focused\":" + (w.focused ? "true" : "false") + ",\"alwaysOnTop\":"
            + (on_top ? "true" : "false") + ",\"centered\":" + (centered ? "true" : "false") + "}";
    }
    return out + "]}";
}

std::string emit_line(std::string const& name, std::string const& payload, std::string const& to)
{
    return "{\"emit\":\"" + name + "\",\"payload\":" + payload + ",\"to\":" + to + "}";
}

std::string ok_line(int id, std::string const& answer)
{
    return "{\"id\":" + std::to_string(id) + ",\"ok\":" + answer + "}";
}

std::string err_line(int id, std::string const& text_json)
{
    return "{\"id\":" + std::to_string(id) + ",\"err\":" + text_json + "}";
}
