/*
 * Starts a program looked up on PATH with a single argument and its standard streams on /dev/null.
 * It then blocks until the program ends and turns the exit into a status, where only exit code 0
 * is success.
 */
#include "opener_run.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// Passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

namespace zorvik::services {

Status run_opener(std::string_view program, std::string_view text)
{
    std::string name(program);
    std::string argument(text);
    char* argv[] = {name.data(), argument.data(), nullptr};

    // These opens run in the child before exec and replace descriptors 0, 1 and 2, so the child
    // never reads or writes this process's streams.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The child starts with default signal handling, whatever the toolkit set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // SIGPIPE and SIGCHLD go back to their default action in the child, and the empty mask leaves
    // no signal blocked; both apply only because of the flags set below.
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
    // posix_spawnp returns its error number instead of setting errno, hence strerror(error) below.
    int error = posix_spawnp(&child, name.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return make_error("failed to run " + name + ": " + std::strerror(error));

    int status = 0;
    // With no options, waitpid waits however long the child runs. An interruption by a signal
    // (EINTR) retries the wait; any other failure is reported.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return make_error("failed to wait for " + name + ": " + std::strerror(errno));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return Status::success();
    // A child ended by SIGKILL gives "<name> was ended by signal 9"; a nonzero normal exit gives
    // its exit code.
    if (WIFSIGNALED(status))
        return make_error(name + " was ended by signal " + std::to_string(WTERMSIG(status)));
    return make_error(name + " exited with status " + std::to_string(WEXITSTATUS(status)));
}

}
