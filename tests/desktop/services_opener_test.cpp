// The system opener runs its program with the text as the only argument and
// turns exit statuses and start failures into error texts.
#include "opener/opener_run.hpp"
#include "services_test_support.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>

using namespace zorvik::services;
using zorvik::test::read_file;
using zorvik::test::TempDir;
using zorvik::test::write_file;

namespace {

// A stand-in program that records its arguments, one per line, and whether its
// standard streams are the null device, then exits with the given status.
std::filesystem::path make_stand_in(TempDir const& dir, int status)
{
    auto path = dir / ("opener-" + std::to_string(status));
    write_file(path,
        "#!/bin/sh\n"
        "log="
            + (dir / "log").string()
            + "\n"
              ": > \"$log\"\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$log\"; done\n"
              "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
              "printf '%s\\n' \"$fds\" > \"$log.fds\"\n"
              "exit "
            + std::to_string(status) + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(Opener, PassesTheTextAsItsOnlyArgumentWithNullStreams)
{
    TempDir dir;
    auto opener = make_stand_in(dir, 0);
    std::string const text = "https://example.test/a b?q=\"x\"&y=$HOME;`id`";
    auto result = run_opener(opener.string(), text);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(read_file(dir / "log"), text + "\n");
    EXPECT_EQ(read_file(dir / "log.fds"), "/dev/null\n/dev/null\n/dev/null\n");
}

TEST(Opener, FailuresNameTheProgramAndItsStatus)
{
    TempDir dir;
    auto failing = make_stand_in(dir, 4);
    auto result = run_opener(failing.string(), "nothing-opens-this");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, failing.string() + " exited with status 4");

    auto missing = run_opener((dir / "no-such-opener").string(), "https://x.test");
    ASSERT_FALSE(missing);
    EXPECT_EQ(
        missing.error().message, "failed to run " + (dir / "no-such-opener").string() + ": No such file or directory");
}

TEST(Opener, FindsXdgOpenOnThePath)
{
    TempDir dir;
    std::filesystem::copy_file(make_stand_in(dir, 0), dir / "xdg-open");
    std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.path().string() + ":" + saved).c_str(), 1);
    auto result = open_with_xdg_open("mailto:someone@example.test");
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(read_file(dir / "log"), "mailto:someone@example.test\n");
}

}

namespace {

// An opener that runs a browser in the foreground: it writes its process id
// and stays until it is ended.
TEST(Opener, AnOpenerThatStaysRunningHoldsTheCallerOnlyForItsPatience)
{
    TempDir dir;
    auto const opener = dir / "foreground-opener";
    write_file(opener, "#!/bin/sh\necho $$ > '" + (dir / "pid").string() + "'\nexec sleep 60\n");
    ::chmod(opener.c_str(), 0755);

    auto const started = std::chrono::steady_clock::now();
    auto result = run_opener(opener.string(), "https://example.test", std::chrono::milliseconds(300));
    auto const waited = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_LT(waited, std::chrono::seconds(3));

    auto const pid = std::stoi(read_file(dir / "pid"));
    auto const proc = std::filesystem::path("/proc") / std::to_string(pid);
    EXPECT_TRUE(std::filesystem::exists(proc)) << "it runs on";
    ::kill(pid, SIGTERM);
    // The main loop reaps it: no zombie is left.
    auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::filesystem::exists(proc) && std::chrono::steady_clock::now() < limit)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(std::filesystem::exists(proc));
}

}
