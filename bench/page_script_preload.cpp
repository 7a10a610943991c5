// Adds the benchmark's observer script to every page of the desktop program,
// before the program's own scripts, as the Chromium side adds it to every new
// document through the DevTools protocol. Loaded with LD_PRELOAD into
// WebKitWebDriver, which passes it on to the program it starts:
//
//   LD_PRELOAD=page_script_preload.so ZORVIK_BENCH_PAGE_SCRIPT=FILE WebKitWebDriver ...
//
// It wraps webkit_user_content_manager_new, which the program calls once per
// page before it adds its own scripts, so the observer is the first script of
// each document. Neither library is linked: in the driver, which does not load
// WebKit, the wrapper is never called. In the program the library takes both
// variables out of the environment at its start, so that WebKit's processes,
// which inherit it, start without it.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// A pointer, not a string object: this library's constructor may run before
// the objects of its own file are constructed.
std::string* observer = nullptr;

bool in_driver()
{
    char exe[4096];
    ssize_t const n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return false;
    exe[n] = '\0';
    char const* name = std::strrchr(exe, '/');
    return std::strcmp(name ? name + 1 : exe, "WebKitWebDriver") == 0;
}

__attribute__((constructor)) void take_script()
{
    if (in_driver())
        return;
    if (char const* path = std::getenv("ZORVIK_BENCH_PAGE_SCRIPT")) {
        if (FILE* file = std::fopen(path, "rb")) {
            observer = new std::string;
            char chunk[4096];
            size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
                observer->append(chunk, n);
            std::fclose(file);
        }
    }
    unsetenv("LD_PRELOAD");
    unsetenv("ZORVIK_BENCH_PAGE_SCRIPT");
}

}

// WebKit's own types stay opaque here; the values are those of its headers
// (WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START).
extern "C" void* webkit_user_content_manager_new()
{
    using New = void* (*)();
    using Script = void* (*)(char const*, int, int, char const* const*, char const* const*);
    using Add = void (*)(void*, void*);
    using Unref = void (*)(void*);
    static auto const real = reinterpret_cast<New>(dlsym(RTLD_NEXT, "webkit_user_content_manager_new"));
    void* manager = real();
    if (observer && !observer->empty()) {
        auto const script_new = reinterpret_cast<Script>(dlsym(RTLD_DEFAULT, "webkit_user_script_new"));
        auto const add = reinterpret_cast<Add>(dlsym(RTLD_DEFAULT, "webkit_user_content_manager_add_script"));
        auto const unref = reinterpret_cast<Unref>(dlsym(RTLD_DEFAULT, "webkit_user_script_unref"));
        void* script = script_new(observer->c_str(), 1, 0, nullptr, nullptr);
        add(manager, script);
        unref(script);
    }
    return manager;
}
