// The one-instance hand-over between launches, on a real Unix socket in a
// temporary runtime folder.

#include "single_instance/single_instance.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zorvik::gtk;

namespace {

// A private temporary folder made by mkdtemp in the system temp folder and removed with all its
// contents on destruction. dir() names a subfolder "zorvik" that nothing here creates; the first
// test expects claim_instance to leave it with owner-only permissions.
struct TempDir {
    fs::path path;
    TempDir()
    {
        std::string templ = (fs::temp_directory_path() / "zorvik-instance-XXXXXX").string();
        // mkdtemp rewrites the six X's in templ's buffer in place and returns that buffer, so path
        // receives the name of the folder it created.
        path = ::mkdtemp(templ.data());
    }
    ~TempDir() { fs::remove_all(path); }
    std::string dir() const { return (path / "zorvik").string(); }
};

// Reads a connection's message as the primary's main loop does: only when
// the socket has something, never waiting on it.
InstanceResult<std::vector<std::string>> read_message(LaunchConnection& connection)
{
    using State = LaunchMessageReader::State;
    // Reads once before any waiting, so a message that has already arrived whole is taken without
    // polling.
    auto state = connection.read_available();
    // Waits at most 50 times for 100 ms each, about five seconds in all. The loop stops as soon as
    // the state leaves reading, whether the message was taken or refused.
    for (int polls = 0; state == State::reading && polls < 50; ++polls) {
        // The waiting is done here in the test with poll; read_available itself only takes what
        // has already arrived.
        pollfd in{connection.fd(), POLLIN, 0};
        ::poll(&in, 1, 100);
        state = connection.read_available();
    }
    // When the message is taken, the arguments are returned. Otherwise the error is "no whole
    // message" if the reader was still reading after all the polls, or the connection's own
    // refusal text.
    if (state == State::taken)
        return {connection.args(), {}};
    return {std::nullopt, state == State::reading ? "no whole message" : connection.refusal()};
}

// Waits for a connection on the primary's socket and takes its message.
InstanceResult<std::vector<std::string>> serve_one(InstanceLock const& lock)
{
    // Waits up to five seconds for a pending connection on the listening socket. Any result other
    // than exactly one ready descriptor, whether a timeout (0) or an error (-1), is reported as
    // "no connection".
    pollfd p{lock.listen_fd(), POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1)
        return {std::nullopt, "no connection"};
    // The double dereference below reaches the LaunchConnection that a successful accept holds in
    // its result.
    auto connection = LaunchConnection::accept(lock.listen_fd());
    if (!connection)
        return {std::nullopt, connection.error.text};
    return read_message(**connection.value);
}

// Connects as a bare client without going through claim_instance. Tests can then send arbitrary
// bytes or hold a connection open. Returns -1 when the connect fails.
int raw_connect(std::string const& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    // addr was zero-initialised, so the rest of sun_path is NUL bytes and the path ends where the
    // copied string ends.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Used to tell whether the socket file was replaced. A file removed and made again at the same
// name gets a new inode.
ino_t inode_of(std::string const& path)
{
    struct stat st { };
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

}

// The four cases are no arguments, a callback URL with a query, two arguments with an upper-case
// scheme, and a URL with both percent-encoded and raw UTF-8 text. Each must reach the primary
// unchanged.
TEST(SingleInstance, LaterLaunchHandsItsArgumentsToThePrimary)
{
    std::vector<std::vector<std::string>> const cases = {
        {},
        {"zorvik://oauth/callback?access_token=a&refresh_token=b&expires_in=3600"},
        {"ZORVIK://oauth/callback", "second"},
        {"zorvik://oauth/callback?name=%C3%A9t%C3%A9&x=\u00e9t\u00e9"},
    };
    TempDir tmp;
    auto first = claim_instance(tmp.dir(), {});
    ASSERT_TRUE(first) << first.error.text;
    ASSERT_EQ(first.value->role, LaunchRole::primary);
    auto const& lock = *first.value->lock;
    // Masking with perms::all keeps only the nine rwx bits, so the check is exactly mode 0700.
    EXPECT_EQ(fs::status(tmp.dir()).permissions() & fs::perms::all, fs::perms::owner_all);
    // Recorded so the end of the test can show that no later launch removed and recreated the
    // primary's socket.
    ino_t const socket_inode = inode_of(lock.socket_path());

    for (auto const& args : cases) {
        // A later launch talks to the primary, which this thread plays through serve_one, so the
        // two must run at the same time.
        auto later = std::async(std::launch::async, [&] { return claim_instance(tmp.dir(), args); });
        auto received = serve_one(lock);
        auto outcome = later.get();
        ASSERT_TRUE(outcome) << outcome.error.text;
        EXPECT_EQ(outcome.value->role, LaunchRole::secondary);
        // Only a primary holds the lock; a secondary's result carries none.
        EXPECT_EQ(outcome.value->lock, nullptr);
        ASSERT_TRUE(received) << received.error;
        // The arguments arrive byte for byte, in order and count, with their case kept.
        EXPECT_EQ(*received.value, args);
    }
    // The live primary's socket was never replaced by a later launch.
    EXPECT_EQ(inode_of(lock.socket_path()), socket_inode);
}

TEST(SingleInstance, EndedPrimaryIsReplacedAndItsStaleSocketRecovered)
{
    TempDir tmp;
    {
        // Closing this scope ends the first primary's lifetime, as if it had exited.
        auto first = claim_instance(tmp.dir(), {});
        ASSERT_TRUE(first) << first.error.text;
    }
    // A crashed primary leaves its socket file behind, bound to nothing.
    std::string const stale = tmp.dir() + "/instance.sock";
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, stale.c_str());
    // bind only succeeds if no file exists at the path. Asserting 0 therefore shows that the ended
    // primary left no socket file behind; the test then makes one itself.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(fs::exists(stale));

    // The next launch must see that nobody answers on the leftover socket, become primary itself,
    // and reuse the same path.
    auto next = claim_instance(tmp.dir(), {"zorvik://x"});
    ASSERT_TRUE(next) << next.error.text;
    EXPECT_EQ(next.value->role, LaunchRole::primary);
    // This connect succeeds only if the new primary is listening on a fresh socket at the very
    // path of the stale file.
    int client = raw_connect(stale);
    EXPECT_GE(client, 0) << "the new primary listens on the recovered path";
    if (client >= 0)
        ::close(client);
}

TEST(SingleInstance, RefusesAFolderThatIsNotPrivate)
{
    TempDir tmp;
    std::string const open_dir = (tmp.path / "open").string();
    fs::create_directory(open_dir);
    // The resulting mode is 0755: readable and searchable by group and others.
    fs::permissions(open_dir,
        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
            | fs::perms::others_exec);
    std::string const private_dir = (tmp.path / "private").string();
    fs::create_directory(private_dir);
    fs::permissions(private_dir, fs::perms::owner_all);
    std::string const link = (tmp.path / "link").string();
    // The link's target is a private folder, so this case is refused for being a link, not for the
    // target's permissions.
    fs::create_directory_symlink(private_dir, link);
    std::string const file = (tmp.path / "file").string();
    {
        // An empty regular file stands where a folder is expected.
        std::FILE* f = std::fopen(file.c_str(), "w");
        std::fclose(f);
    }

    for (auto const& dir : {open_dir, link, file}) {
        auto outcome = claim_instance(dir, {});
        EXPECT_FALSE(outcome) << dir;
        EXPECT_EQ(outcome.error.kind, ClaimFailure::unusable_folder) << dir;
    }
    // The refusal happens before anything is written into the folder.
    EXPECT_FALSE(fs::exists(open_dir + "/instance.lock"));
}

TEST(SingleInstance, RefusesMalformedAndOversizedMessages)
{
    TempDir tmp;
    auto first = claim_instance(tmp.dir(), {});
    ASSERT_TRUE(first) << first.error.text;
    auto const& lock = *first.value->lock;

    // Encodes a 32-bit value as four big-endian bytes, since each char keeps the low eight bits of
    // its shift. For example, u32(1u << 20) gives the bytes 00 10 00 00.
    auto u32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // As these cases build them, a message is this greeting, then a four-byte argument count, then
    // a four-byte length and the bytes for each argument.
    std::string const magic = "ZORVIK-LAUNCH/1\n";
    // Each case breaks one rule. The greeting is wrong. The count or the length is larger than the
    // reader takes. The message declares 10 bytes but holds 3. An argument holds a NUL byte. An
    // argument holds bytes that are not valid UTF-8.
    std::vector<std::pair<char const*, std::string>> const cases = {
        {"wrong greeting", "HELLO-LAUNCH/1\n" + u32(0)},
        {"too many arguments", magic + u32(1000)},
        {"argument too long", magic + u32(1) + u32(1u << 20)},
        {"cut short", magic + u32(1) + u32(10) + "abc"},
        {"NUL byte", magic + u32(1) + u32(3) + std::string("a\0b", 3)},
        {"broken UTF-8", magic + u32(1) + u32(2) + "\xc3\x28"},
        {"overlong UTF-8", magic + u32(1) + u32(2) + "\xc0\xaf"},
    };
    for (auto const& [name, bytes] : cases) {
        int client = raw_connect(lock.socket_path());
        ASSERT_GE(client, 0);
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE in
        // the test process.
        ASSERT_EQ(::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        // Ending the stream makes a cut-short message fail at once instead of after the timeout.
        ::shutdown(client, SHUT_WR);
        auto received = serve_one(lock);
        EXPECT_FALSE(received) << name;
        // "abc" is the payload of the cut-short case; no refusal text may quote the content of a
        // message.
        EXPECT_EQ(received.error.find("abc"), std::string::npos) << "content never reaches the error text";
        char ack = 0;
        EXPECT_EQ(::recv(client, &ack, 1, 0), 1) << name;
        // Every refusal answers the client with the single byte 'R' before the connection closes.
        EXPECT_EQ(ack, 'R') << name;
        ::close(client);
    }

    pollfd p{lock.listen_fd(), POLLIN, 0};
    // With a zero timeout, a result of 0 means no connection is left waiting: each client in the
    // loop was accepted exactly once.
    EXPECT_EQ(::poll(&p, 1, 0), 0);
}

// A client of the same user that trickles its bytes, or says nothing, never
// holds the primary: each read takes what has arrived and returns, and a
// normal launch in the meantime is taken as usual.
TEST(SingleInstance, ASlowOrSilentClientHoldsNothingUp)
{
    TempDir tmp;
    auto first = claim_instance(tmp.dir(), {});
    ASSERT_TRUE(first) << first.error.text;
    auto const& lock = *first.value->lock;
    using State = LaunchMessageReader::State;

    // Two clients are accepted. The silent one never sends anything; the trickler sends the
    // greeting one byte at a time.
    int silent = raw_connect(lock.socket_path());
    int trickler = raw_connect(lock.socket_path());
    ASSERT_GE(silent, 0);
    ASSERT_GE(trickler, 0);
    auto quiet = LaunchConnection::accept(lock.listen_fd());
    auto slow = LaunchConnection::accept(lock.listen_fd());
    ASSERT_TRUE(quiet && slow);
    auto& slow_connection = **slow.value;
    std::string const magic = "ZORVIK-LAUNCH/1\n";
    // Only the first five greeting bytes are sent, so neither message can ever be complete.
    for (char c : magic.substr(0, 5)) {
        ASSERT_EQ(::send(trickler, &c, 1, MSG_NOSIGNAL), 1);
        auto const started = std::chrono::steady_clock::now();
        EXPECT_EQ(slow_connection.read_available(), State::reading);
        EXPECT_EQ((**quiet.value).read_available(), State::reading);
        // A 100 ms bound on both reads together shows that neither call waits for data that has
        // not come.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100)) << "no read waits";
    }

    auto later = std::async(std::launch::async, [&] { return claim_instance(tmp.dir(), {"zorvik://open"}); });
    auto received = serve_one(lock);
    ASSERT_TRUE(received) << received.error;
    EXPECT_EQ(*received.value, std::vector<std::string>{"zorvik://open"});
    auto outcome = later.get();
    ASSERT_TRUE(outcome) << outcome.error.text;
    EXPECT_EQ(outcome.value->role, LaunchRole::secondary);
    // The trickler's partial greeting survives serving another launch: its connection still reads
    // as reading.
    EXPECT_EQ(slow_connection.read_available(), State::reading) << "the slow ones are still where they were";
    ::close(silent);
    ::close(trickler);
}

TEST(SingleInstance, AMessageReadsTheSameInPiecesOfAnySize)
{
    auto u32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // The message is 42 bytes: a 16-byte greeting, a count of 3, then "ab", an empty argument and
    // a three-byte argument with their lengths, and five trailing bytes "extra" after the last
    // argument.
    std::string const message = "ZORVIK-LAUNCH/1\n" + u32(3) + u32(2) + "ab" + u32(0) + u32(3) + "\xc3\xa9!" + "extra";
    for (std::size_t piece : {1u, 2u, 3u, 7u, 4096u}) {
        LaunchMessageReader reader;
        // substr clips the last piece at the end of the message. A piece of 4096 feeds all 42
        // bytes in one call, and a piece of 7 feeds exactly six pieces.
        for (std::size_t at = 0; at < message.size(); at += piece)
            reader.feed(std::string_view(message).substr(at, piece));
        // The trailing "extra" bytes do not change the outcome: the state is taken once the third
        // argument is complete.
        ASSERT_EQ(reader.state(), LaunchMessageReader::State::taken) << piece;
        EXPECT_EQ(reader.args(), (std::vector<std::string>{"ab", "", "\xc3\xa9!"})) << piece;
    }
    LaunchMessageReader stray;
    // feed returns the new state. The first byte 'G' already differs from the greeting's 'Z', so
    // the reader is refused at once.
    EXPECT_EQ(stray.feed("GET / HTTP/1.1"), LaunchMessageReader::State::refused) << "refused at the first wrong byte";
    EXPECT_EQ(stray.refusal(), "refused a launch message: not a launch message");
}

// While a primary holds the lock, a launch it does not take must never be
// mistaken for one that may run on its own: the program ends such a launch.
TEST(SingleInstance, ALaunchThePrimaryDoesNotTakeIsNotHandedOver)
{
    TempDir tmp;
    auto first = claim_instance(tmp.dir(), {});
    ASSERT_TRUE(first) << first.error.text;
    auto const& lock = *first.value->lock;

    // Answers the next launch with a refusal, as a primary does that will
    // not take a message.
    auto refuse_next = [&] {
        // Waits up to five seconds for the launch. If none comes, the lambda returns without
        // answering.
        pollfd p{lock.listen_fd(), POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1)
            return;
        // A plain accept4 is used so that no launch message is parsed on this side.
        int fd = ::accept4(lock.listen_fd(), nullptr, nullptr, SOCK_CLOEXEC);
        // Takes in the whole message first: closing on unread bytes would
        // reset the connection before the answer is read.
        char buffer[256];
        pollfd in{fd, POLLIN, 0};
        // Drains bytes until 200 ms pass with nothing new or recv returns 0 or an error.
        // MSG_DONTWAIT keeps recv from blocking after poll has reported the socket ready.
        while (::poll(&in, 1, 200) == 1 && ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) { }
        // 'R' is the same refusal byte the real primary sends in the malformed-message test.
        char ack = 'R';
        ::send(fd, &ack, 1, MSG_NOSIGNAL);
        ::close(fd);
    };
    struct Case {
        char const* name;
        std::vector<std::string> args;
        bool primary_refuses;
        ClaimFailure expected;
    };
    // Only the first case reaches the primary. The other three are arguments beyond the declared
    // bounds: one argument too many, one byte too long, and a 0xFF byte, which never occurs in
    // UTF-8.
    std::vector<Case> const cases = {
        {"refused by the primary", {"zorvik://oauth/callback?access_token=t"}, true, ClaimFailure::not_handed_over},
        {"too many arguments", std::vector<std::string>(max_launch_args + 1, "zorvik://x"), false,
            ClaimFailure::bad_arguments},
        {"an argument too long", {std::string(max_launch_arg_bytes + 1, 'a')}, false, ClaimFailure::bad_arguments},
        {"not UTF-8", {"zorvik://\xff"}, false, ClaimFailure::bad_arguments},
    };
    for (auto const& c : cases) {
        // In the three bad-argument cases this thread does nothing and returns at once.
        auto primary = std::async(std::launch::async, [&] {
            if (c.primary_refuses)
                refuse_next();
        });
        auto outcome = claim_instance(tmp.dir(), c.args);
        // Joined before the checks so that the refusal has been sent and the thread is finished
        // before the next case.
        primary.get();
        EXPECT_FALSE(outcome) << c.name;
        EXPECT_EQ(outcome.error.kind, c.expected) << c.name;
        // The token in the first case's argument must never be echoed into an error text.
        EXPECT_EQ(outcome.error.text.find("access_token"), std::string::npos) << "no argument in the text";
    }
    // Launches beyond the bounds never even connected.
    pollfd p{lock.listen_fd(), POLLIN, 0};
    // No connection is pending, so the bad-argument launches were stopped before they connected.
    EXPECT_EQ(::poll(&p, 1, 0), 0);
}

// Without XDG_RUNTIME_DIR the folder is one in the user's own cache folder,
// which no other user can create first (as one under /tmp could be).
TEST(SingleInstance, WithoutARuntimeFolderTheFolderIsInTheUsersCache)
{
    TempDir tmp;
    std::string const root = tmp.path.string();
    struct Case {
        char const* name;
        char const* runtime;
        std::optional<std::string> cache;
        std::optional<std::string> home;
        std::string expected;
    };
    // Each case expects a different folder. An absolute XDG_RUNTIME_DIR gives <runtime>/zorvik.
    // Without a usable runtime folder, an absolute XDG_CACHE_HOME gives <cache>/zorvik-instance.
    // Without either, the result is $HOME/.cache/zorvik-instance. Relative values of either
    // variable are ignored.
    std::vector<Case> const cases = {
        {"the runtime folder first", "/run/user/1", root + "/c1", root + "/h1", "/run/user/1/zorvik"},
        {"the cache folder", nullptr, root + "/c2/deeper", root + "/h2", root + "/c2/deeper/zorvik-instance"},
        {"a relative runtime folder counts for nothing", "run", root + "/c3", root + "/h3",
            root + "/c3/zorvik-instance"},
        {"the home's cache folder", nullptr, std::nullopt, root + "/h4", root + "/h4/.cache/zorvik-instance"},
        {"a relative cache folder counts for nothing", nullptr, "cache", root + "/h5",
            root + "/h5/.cache/zorvik-instance"},
    };
    // A null value unsets the variable instead of setting it to an empty string.
    auto set_or_unset = [](char const* name, char const* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    };
    auto const* saved_runtime = std::getenv("XDG_RUNTIME_DIR");
    std::optional<std::string> const runtime = saved_runtime ? std::optional<std::string>(saved_runtime) : std::nullopt;
    auto const* saved_cache = std::getenv("XDG_CACHE_HOME");
    std::optional<std::string> const cache = saved_cache ? std::optional<std::string>(saved_cache) : std::nullopt;
    // Saved so the environment can be restored after the loop. An unset HOME is saved as "" and is
    // later restored as set to an empty string.
    std::string const home = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (auto const& c : cases) {
        set_or_unset("XDG_RUNTIME_DIR", c.runtime);
        set_or_unset("XDG_CACHE_HOME", c.cache ? c.cache->c_str() : nullptr);
        set_or_unset("HOME", c.home ? c.home->c_str() : nullptr);
        auto const dir = instance_dir();
        EXPECT_EQ(dir, c.expected) << c.name;
        // Only the first case has an absolute runtime folder, /run/user/1. It lies outside the
        // temporary root, so the checks that create folders are skipped for it.
        if (c.runtime && c.runtime[0] == '/')
            continue;
        // The cache folder is made when missing, private like the folder itself.
        auto const parent = fs::path(dir).parent_path();
        EXPECT_EQ(fs::status(parent).permissions() & fs::perms::all, fs::perms::owner_all) << c.name;
        auto claim = claim_instance(dir, {});
        ASSERT_TRUE(claim) << c.name << ": " << claim.error.text;
        EXPECT_EQ(claim.value->role, LaunchRole::primary) << c.name;
        EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << c.name;
        // The later launch calls instance_dir again in its own thread. Since the environment is
        // the same, it reaches the same folder.
        auto later = std::async(std::launch::async, [&] { return claim_instance(instance_dir(), {"zorvik://x"}); });
        auto received = serve_one(*claim.value->lock);
        ASSERT_TRUE(received) << c.name << ": " << received.error;
        auto outcome = later.get();
        ASSERT_TRUE(outcome) << c.name << ": " << outcome.error.text;
        EXPECT_EQ(outcome.value->role, LaunchRole::secondary) << c.name;
    }
    // Restores the variables saved before the loop.
    set_or_unset("XDG_RUNTIME_DIR", runtime ? runtime->c_str() : nullptr);
    set_or_unset("XDG_CACHE_HOME", cache ? cache->c_str() : nullptr);
    ::setenv("HOME", home.c_str(), 1);
}

// Out of descriptors, the waiting launch stays queued: the failure says so,
// so that the primary's loop stops watching the socket for a while, and the
// launch is accepted once a descriptor is free again.
TEST(SingleInstance, OutOfDescriptorsTheLaunchWaitsInTheQueue)
{
    TempDir tmp;
    auto first = claim_instance(tmp.dir(), {});
    ASSERT_TRUE(first) << first.error.text;
    auto const& lock = *first.value->lock;
    // The client connects before the limit drops, so its connection waits in the listen backlog.
    int client = raw_connect(lock.socket_path());
    ASSERT_GE(client, 0);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The lowest free descriptor is where the next one would go.
    int const lowest_free = ::dup(0);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit lowered = saved;
    // Descriptors must be below the soft limit. For example, if 0 to 7 are in use, lowest_free is
    // 8 and a limit of 8 leaves no number free, so accept fails.
    lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    auto exhausted = LaunchConnection::accept(lock.listen_fd());
    // The limit is restored before any assertion that could end the test with it still lowered.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_FALSE(exhausted);
    EXPECT_EQ(exhausted.error.kind, AcceptFailure::out_of_descriptors) << exhausted.error.text;
    pollfd p{lock.listen_fd(), POLLIN, 0};
    // The failed accept did not consume the connection; it is still in the backlog.
    EXPECT_EQ(::poll(&p, 1, 0), 1) << "the launch is still queued";

    auto recovered = LaunchConnection::accept(lock.listen_fd());
    EXPECT_TRUE(recovered) << recovered.error.text;
    // With the backlog empty, accept returns none_waiting instead of waiting for a connection.
    auto nothing = LaunchConnection::accept(lock.listen_fd());
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error.kind, AcceptFailure::none_waiting);
    ::close(client);
}
