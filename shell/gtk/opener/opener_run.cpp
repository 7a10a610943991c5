#include "opener/opener_run.hpp"

#include <glib.h>

#include <cerrno>
#include <thread>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace zorvik::services {

Status run_opener(std::string_view program, std::string_view text, std::chrono::milliseconds patience)
{
    std::string name(program);
    std::string argument(text);
    char* argv[] = {name.data(), argument.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The child starts with default signal handling, whatever the toolkit set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t child = 0;
    int error = posix_spawnp(&child, name.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return make_error("failed to run " + name + ": " + std::strerror(error));

    int status = 0;
    auto const deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        pid_t const ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child)
            break;
        if (ended < 0 && errno != EINTR)
            return make_error("failed to wait for " + name + ": " + std::strerror(errno));
        if (std::chrono::steady_clock::now() >= deadline) {
            // Still running: on a desktop it does not know, xdg-open runs
            // the browser itself, in the foreground, for as long as the
            // browser stays open. It has started, which is all we can tell;
            // the main loop reaps it whenever it ends.
            g_child_watch_add(child, [](GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }, nullptr);
            return Status::success();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return Status::success();
    if (WIFSIGNALED(status))
        return make_error(name + " was ended by signal " + std::to_string(WTERMSIG(status)));
    return make_error(name + " exited with status " + std::to_string(WEXITSTATUS(status)));
}

}
