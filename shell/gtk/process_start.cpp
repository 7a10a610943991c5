// What the desktop program does at the very start of its process, before any
// library's initialiser and before main: the first code of ours that runs.
//
// - A zorvik: URL among the arguments is a sign-in callback that carries the
//   user's tokens, and every local user can read a process's command line
//   (/proc/PID/cmdline). Each such argument is copied to memory of our own,
//   argv is pointed at the copy, and the argument's bytes in the process's
//   argument area, which is what the kernel shows, are overwritten. main and
//   everything after it read the copy. What the kernel showed before this
//   runs (while the dynamic loader maps the libraries) cannot be helped.
// - A release build leaves no core file behind (it would hold the tokens):
//   the process is marked not dumpable and its core-file limit is 0, which
//   its children (the web and network processes) inherit and cannot raise.
// - A release build removes WebKit's inspector variables from its
//   environment before WebKit reads them: each opens a listener on which any
//   local user could inspect the pages and run script in them. A launch under
//   WebDriver (--automation, which the driver gives together with
//   WEBKIT_INSPECTOR_SERVER) keeps that one variable, the driver's own way in.
//
// It runs from the executable's preinit array, so only the C library's
// functions that need no initialisation of their own are used here: environ
// is not set yet (the environment is edited through the envp the loader
// passes, the very array that becomes environ), and no C++ object is made.

#include <zorvik/context.hpp>

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

namespace {

// Whether the argument is a URL of the program's scheme as a URL reader sees
// it: leading spaces and control characters are dropped, tabs and line breaks
// anywhere are ignored, and the scheme's case does not count.
bool is_program_url(char const* arg)
{
    constexpr char scheme[] = "zorvik:";
    while (*arg && static_cast<unsigned char>(*arg) <= 0x20)
        ++arg;
    std::size_t matched = 0;
    for (; *arg && matched < sizeof scheme - 1; ++arg) {
        if (*arg == '\t' || *arg == '\n' || *arg == '\r')
            continue;
        char c = *arg;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[matched])
            return false;
        ++matched;
    }
    return matched == sizeof scheme - 1;
}

void hide_program_urls(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!argv[i] || !is_program_url(argv[i]))
            continue;
        char* copy = strdup(argv[i]);
        if (!copy)
            std::abort(); // Without memory for a URL nothing else would start either.
        explicit_bzero(argv[i], std::strlen(argv[i]));
        argv[i] = copy;
    }
}

bool has_argument(int argc, char** argv, char const* wanted)
{
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], wanted) == 0)
            return true;
    return false;
}

void remove_inspector_variables(char** envp, bool automation)
{
    constexpr char prefix[] = "WEBKIT_INSPECTOR_";
    constexpr char driver_variable[] = "WEBKIT_INSPECTOR_SERVER=";
    if (!envp)
        return;
    char** kept = envp;
    for (char** entry = envp; *entry; ++entry) {
        bool const inspector = std::strncmp(*entry, prefix, sizeof prefix - 1) == 0;
        bool const drivers = automation && std::strncmp(*entry, driver_variable, sizeof driver_variable - 1) == 0;
        if (!inspector || drivers)
            *kept++ = *entry;
    }
    *kept = nullptr;
}

void keep_no_core()
{
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    rlimit const none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

void start_process(int argc, char** argv, char** envp)
{
    hide_program_urls(argc, argv);
    if constexpr (!zorvik::config::DEVELOPMENT_BUILD) {
        keep_no_core();
        remove_inspector_variables(envp, has_argument(argc, argv, "--automation"));
    }
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const run_at_process_start)(int, char**, char**)
    = &start_process;

}
