// Launch at login: the XDG autostart entry under a private XDG_CONFIG_HOME.
#include "autostart/autostart_entry.hpp"
#include "services_test_support.hpp"

#include <glib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <gtest/gtest.h>

using namespace zorvik::services;
using zorvik::test::read_file;
using zorvik::test::TempDir;

namespace {

// Shared by every test below; the Exec line expected later ends with its single argument,
// "--minimized".
AutostartSettings const k_settings{"Zorvik", "zorvik", {"--minimized"}};

// Reads the entry the way session managers do and answers its command line
// split into arguments.
std::vector<std::string> exec_arguments(std::string const& text)
{
    // A failed load only records an expectation failure. If Exec is absent or does not parse, the
    // result is empty, and a later .at(0) then throws instead of reading past the end.
    GKeyFile* file = g_key_file_new();
    EXPECT_TRUE(g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr));
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    gint argc = 0;
    gchar** argv = nullptr;
    std::vector<std::string> arguments;
    if (exec && g_shell_parse_argv(exec, &argc, &argv, nullptr))
        arguments.assign(argv, argv + argc);
    // All three are released on every path, including when argv stayed null.
    g_strfreev(argv);
    g_free(exec);
    g_key_file_free(file);
    return arguments;
}

// Points XDG_CONFIG_HOME at a fresh TempDir for each test and restores the old value afterwards,
// or unsets it if there was none. The expected entry path is built from config.
class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (char const* old = std::getenv("XDG_CONFIG_HOME"))
            m_saved = old;
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_saved)
            ::setenv("XDG_CONFIG_HOME", m_saved->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    TempDir config;

private:
    std::optional<std::string> m_saved{};
};

TEST_F(AutostartTest, EnableWritesAnEntryWithExactlyOneArgumentAndDisableRemovesIt)
{
    auto entry = config / "autostart/zorvik.desktop";
    ASSERT_TRUE(enable_autostart(k_settings, "/opt/zorvik/bin/zorvik"));
    auto text = read_file(entry);
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    EXPECT_EQ(exec_arguments(text), (std::vector<std::string>{"/opt/zorvik/bin/zorvik", "--minimized"}));
    EXPECT_TRUE(autostart_enabled(k_settings).value());
    // Nothing but the entry is left in the folder: the temporary file was renamed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.parent_path()), {}), 1);

    // Enabling over an existing entry must succeed before disable is checked.
    ASSERT_TRUE(enable_autostart(k_settings, "/opt/zorvik/bin/zorvik"));
    ASSERT_TRUE(disable_autostart(k_settings));
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(autostart_enabled(k_settings).value());
    EXPECT_TRUE(disable_autostart(k_settings)) << "disabling twice is not an error";
}

TEST_F(AutostartTest, ProgramPathsWithReservedCharactersSurviveQuoting)
{
    // Paths with a space, quotes, a dollar sign, backticks, a percent sign and a backslash.
    for (std::string program : {"/home/a b/zorvik", "/x/it's \"q\" $HOME `id` 100%\\z", "/plain/zorvik"}) {
        SCOPED_TRACE(program);
        // The first parsed argument must equal the path with each % doubled: "100%\\z" becomes
        // "100%%\\z".
        EXPECT_EQ(exec_arguments(autostart_entry_text(k_settings, program)).at(0),
            // Session managers expand "%%" to "%" themselves; the shell parse here does not.
            [&] {
                std::string doubled;
                for (char c : program)
                    doubled += c == '%' ? "%%" : std::string(1, c);
                return doubled;
            }());
    }
}

TEST_F(AutostartTest, APathThatWouldBreakTheEntryIsRefusedAndNothingIsWritten)
{
    struct Case {
        std::string program;
        char const* reason;
    };
    // An embedded newline that would add an Exec line, a tab, a carriage return, another control
    // byte, and two byte sequences that are not valid UTF-8.
    Case const cases[] = {
        {"/tmp/x\nExec=/bin/evil\nX=", "control character"},
        {"/tmp/a\tb/zorvik", "control character"},
        {"/tmp/a\rb/zorvik", "control character"},
        {"/tmp/\x01/zorvik", "control character"},
        {"/tmp/\xff\xfe/zorvik", "not UTF-8"},
        {"/tmp/\xc3(/zorvik", "not UTF-8"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.program);
        auto result = enable_autostart(k_settings, c.program);
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().message.find(c.reason), std::string::npos) << result.error().message;
        // Rejection happens before any file system change, so not even the folder is created.
        EXPECT_FALSE(std::filesystem::exists(config / "autostart")) << "nothing written, not even the folder";
    }
    // Valid multi-byte UTF-8 must pass the same check.
    EXPECT_TRUE(enable_autostart(k_settings, "/home/J\xc3\xa9r\xc3\xb4me/bin/zorvik")) << "UTF-8 names pass";
}

TEST_F(AutostartTest, AFolderThatCannotBeMadeIsReportedWithTheSystemText)
{
    // A regular file named autostart blocks creating the folder.
    zorvik::test::write_file(config / "autostart", "a file where the folder should be");
    auto result = enable_autostart(k_settings, "/usr/bin/zorvik");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("cannot create"), std::string::npos) << result.error().message;
    EXPECT_FALSE(disable_autostart(k_settings)) << "removing under a file is reported too";
}

}

// An update renames a new file over the running program; the kernel then
// names the running file "<path> (deleted)". The path read before and after
// must be the same, since launch at login and the next update use it.
TEST(ProgramPath, StaysThePathOfTheProgramFileAfterAnUpdateReplacedIt)
{
    TempDir dir;
    auto const program = dir / "zorvik";
    // A copy of sleep runs under the program's name, so its exe link points into dir.
    std::filesystem::copy_file("/bin/sleep", program);
    // Thirty seconds keeps the process alive while both links are read.
    char const* argv[] = {"zorvik", "30", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    auto const link = "/proc/" + std::to_string(pid) + "/exe";
    auto const before = std::filesystem::read_symlink(link).native();
    std::filesystem::copy_file("/bin/sleep", dir / ".zorvik.new");
    // The replacement is renamed over the running file, as an update does.
    std::filesystem::rename(dir / ".zorvik.new", program);
    auto const after = std::filesystem::read_symlink(link).native();
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);

    EXPECT_EQ(after, program.native() + " (deleted)") << "the kernel's mark this rule takes off";
    // The path read before and the path read after the replacement must both map back to program.
    for (auto const& text : {before, after})
        EXPECT_EQ(program_from_exe_link(text), program) << text;
}
