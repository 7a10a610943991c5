/*
 * Decides which launch is the primary and carries a later launch's arguments to it. claim_instance
 * checks the arguments, opens the private folder and loops: a free exclusive flock on
 * instance.lock makes this launch the primary, which binds and listens on instance.sock; a taken
 * lock sends the arguments through hand_over and waits for a one-byte answer, retrying while
 * nobody answers. On the primary, LaunchConnection::accept takes one connection from this user,
 * and read_available drains it without blocking into LaunchMessageReader, which reads magic,
 * count, then length and text per argument. When the reader stops reading, the connection answers
 * once.
 */
#include "single_instance/single_instance.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zorvik::gtk {

namespace {

// Every message starts with this text, so that a stray client speaking
// something else is refused at once.
constexpr std::string_view message_magic = "ZORVIK-LAUNCH/1\n";
// The primary sends exactly one byte. Only ack_taken counts as delivered; any other byte makes the
// sender report a refusal.
constexpr char ack_taken = 'A';
constexpr char ack_refused = 'R';
// Set as send and receive timeouts on the sending side only, per call, so a primary that accepts
// but never reads or answers ends a call after 1.5 s instead of hanging the launch.
constexpr std::chrono::milliseconds io_timeout{1500};
// How long a later launch waits for a primary that holds the lock but does
// not answer yet (it may be starting up).
constexpr std::chrono::milliseconds connect_patience{5000};
// The pause between rounds in claim_instance, so a primary that is still starting is not polled in
// a tight loop.
constexpr std::chrono::milliseconds retry_pause{50};
// What takes the place of "$XDG_RUNTIME_DIR/zorvik" in the user's cache folder.
constexpr std::string_view fallback_instance_folder = "zorvik-instance";

// A result with no value, so its operator bool is false, carrying the text as its error.
template<typename T>
InstanceResult<T> fail(std::string text)
{
    return {std::nullopt, std::move(text)};
}

using ClaimResult = InstanceResult<Claim, ClaimError>;

ClaimResult claim_failed(ClaimFailure kind, std::string text) { return {std::nullopt, {kind, std::move(text)}}; }

template<typename T>
InstanceResult<T> ok(T value)
{
    return {std::move(value), {}};
}

// Reads errno at the time of the call, so it must come before anything else that can change errno.
// Example: "cannot open the instance lock: Permission denied".
std::string errno_text(char const* what) { return std::string(what) + ": " + std::strerror(errno); }

// Owns one descriptor, with -1 meaning none, and closes it on destruction unless release() has
// handed it on.
class Fd {
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Fd() { reset(); }
    Fd(Fd const&) = delete;
    Fd& operator=(Fd const&) = delete;
    int get() const { return m_fd; }
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd{-1};
};

// 1500 ms splits into tv_sec 1 and tv_usec 500000.
void set_timeouts(int fd)
{
    timeval tv{};
    tv.tv_sec = io_timeout.count() / 1000;
    tv.tv_usec = (io_timeout.count() % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Moves the whole buffer through `step` (one send or recv), retrying after
// signals; false when the peer went away or an error or timeout came first.
template <typename Step>
bool transfer_all(char* p, std::size_t size, Step step)
{
    while (size > 0) {
        ssize_t n = step(p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero return counts as failure: the peer closed the connection. A timeout comes back as
        // -1 with EAGAIN and also ends the transfer.
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool write_all(int fd, void const* data, std::size_t size)
{
    // The const_cast only lets one char* helper serve both directions; send only reads through it.
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE.
    return transfer_all(const_cast<char*>(static_cast<char const*>(data)), size,
                        [fd](char* p, std::size_t n) { return ::send(fd, p, n, MSG_NOSIGNAL); });
}

bool read_all(int fd, void* data, std::size_t size)
{
    return transfer_all(static_cast<char*>(data), size, [fd](char* p, std::size_t n) { return ::recv(fd, p, n, 0); });
}

// Writes the most significant byte first, the order field_done reads back. Example: 16 goes out as
// 00 00 00 10.
bool write_u32(int fd, std::uint32_t value)
{
    std::array<unsigned char, 4> b{static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    return write_all(fd, b.data(), b.size());
}

// Arguments end up in URL parsing and JSON; refuse what is not clean UTF-8
// text (which also rules out NUL bytes and other control characters).
bool is_clean_text(std::string const& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f)
                return false;
            ++i;
            continue;
        }
        // The lead byte gives the number of continuation bytes (1 to 3) and the top bits of the
        // code point. Stray continuation bytes and 0xF8 and above are refused.
        if ((c & 0xe0) == 0xc0) {
            extra = 1;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            cp = c & 0x07;
        } else
            return false;
        // The continuation bytes must fit. Example: a two-byte lead at the last index gives i + 1
        // == size, which is refused.
        if (i + extra >= text.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        // Refuses overlong forms, surrogates and values past 0x10FFFF. Example: C0 80 decodes to
        // 0, which is below least[1] = 0x80.
        constexpr std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

// Both the sender (before claiming) and the receiving reader (after the last argument) use this,
// so both sides keep the same bounds.
bool arguments_within_bounds(std::vector<std::string> const& args)
{
    if (args.size() > max_launch_args)
        return false;
    for (auto const& a : args)
        if (a.size() > max_launch_arg_bytes || !is_clean_text(a))
            return false;
    return true;
}

// The folder must be ours alone: a directory (not a link to one), owned by
// this user, with no access for group or others.
InstanceResult<int> open_private_dir(std::string const& dir)
{
    // An existing entry is accepted here and judged below through the opened descriptor.
    // O_NOFOLLOW makes a link in place of the folder fail to open.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return fail<int>(errno_text("cannot create the instance folder"));
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail<int>(errno_text("cannot open the instance folder"));
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return fail<int>(errno_text("cannot inspect the instance folder"));
    }
    // Example: 0700 passes, 0755 fails on the group and other bits, and 0500 fails for lacking
    // owner write.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0 || (st.st_mode & 0700) != 0700) {
        ::close(fd);
        return fail<int>(
            "the instance folder " + dir + " is not a private folder of this user (owner and mode 0700 required)");
    }
    return ok(fd);
}

InstanceResult<sockaddr_un> socket_address(std::string const& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path needs room for its terminating NUL, so a path exactly as long as sun_path is
    // refused.
    if (path.size() >= sizeof addr.sun_path)
        return fail<sockaddr_un>("the instance socket path is too long");
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return ok(addr);
}

// SO_PEERCRED gives the peer's credentials. If they cannot be read, the peer is treated as another
// user.
bool peer_is_this_user(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::geteuid();
}

// Called only while lock_fd holds the exclusive flock. On success both descriptors move into
// InstanceLock. On failure the lock stays in the caller's Fd, whose destruction releases it.
ClaimResult become_primary(Fd& lock_fd, std::string const& socket_path)
{
    auto fail = [](std::string text) { return claim_failed(ClaimFailure::unusable_folder, std::move(text)); };
    auto addr = socket_address(socket_path);
    if (!addr)
        return fail(addr.error);
    // We hold the lock, so whatever socket file is there belongs to a primary
    // that has ended; replacing it is safe.
    if (::unlink(socket_path.c_str()) != 0 && errno != ENOENT)
        return fail(errno_text("cannot remove a stale instance socket"));
    // Non-blocking, so accept4 in LaunchConnection::accept returns at once when no launch waits
    // instead of stalling the main loop.
    Fd listen_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listen_fd.get() < 0)
        return fail(errno_text("cannot create the instance socket"));
    if (::bind(listen_fd.get(), reinterpret_cast<sockaddr const*>(&*addr.value), sizeof(sockaddr_un)) != 0)
        return fail(errno_text("cannot bind the instance socket"));
    if (::listen(listen_fd.get(), 8) != 0)
        return fail(errno_text("cannot listen on the instance socket"));
    Claim claim;
    claim.role = LaunchRole::primary;
    claim.lock = std::make_shared<InstanceLock>(lock_fd.release(), listen_fd.release(), socket_path);
    return {std::move(claim), {}};
}

// claim_instance retries no_answer until its deadline; refused ends the claim at once.
enum class HandOver { delivered, no_answer, refused };

// The message is the magic line, a u32 count, then a u32 length and the bytes for each argument.
// Example for one argument "ab": magic, 00 00 00 01, 00 00 00 02, 'a', 'b'.
HandOver hand_over(std::string const& socket_path, std::vector<std::string> const& args, std::string& error)
{
    auto addr = socket_address(socket_path);
    if (!addr) {
        error = addr.error;
        return HandOver::refused;
    }
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        error = errno_text("cannot create a socket");
        return HandOver::refused;
    }
    // No listener yet, or no socket file, is no_answer: a primary that holds the lock may still be
    // starting.
    if (::connect(fd.get(), reinterpret_cast<sockaddr const*>(&*addr.value), sizeof(sockaddr_un)) != 0)
        return HandOver::no_answer;
    if (!peer_is_this_user(fd.get())) {
        error = "the running instance belongs to another user";
        return HandOver::refused;
    }
    set_timeouts(fd.get());
    bool sent = write_all(fd.get(), message_magic.data(), message_magic.size())
        && write_u32(fd.get(), static_cast<std::uint32_t>(args.size()));
    for (auto const& a : args)
        sent = sent && write_u32(fd.get(), static_cast<std::uint32_t>(a.size()))
            && write_all(fd.get(), a.data(), a.size());
    char ack = 0;
    // A failed send or a missing acknowledgement is also no_answer, so the next round sends the
    // whole message again on a fresh connection.
    if (!sent || !read_all(fd.get(), &ack, 1))
        return HandOver::no_answer;
    if (ack != ack_taken) {
        error = "the running instance refused the launch arguments";
        return HandOver::refused;
    }
    return HandOver::delivered;
}

}

InstanceLock::InstanceLock(int lock_fd, int listen_fd, std::string socket_path)
    : m_lock_fd(lock_fd)
    , m_listen_fd(listen_fd)
    , m_socket_path(std::move(socket_path))
{
}

InstanceLock::~InstanceLock()
{
    // Unlink while still holding the lock, so no later primary's socket can be hit.
    if (m_listen_fd >= 0) {
        ::unlink(m_socket_path.c_str());
        ::close(m_listen_fd);
    }
    // Closing the lock descriptor releases the flock, which lets the next launch become the
    // primary.
    if (m_lock_fd >= 0)
        ::close(m_lock_fd);
}

namespace {

// A fresh account has no cache folder yet; it and any missing folder above
// it are made private to the user, as the XDG base directories are.
void make_private_dirs(std::string const& path)
{
    // Starts searching at index 1 to skip the root. Example: "/home/u/.cache" creates "/home",
    // "/home/u", then the full path. Errors are ignored, and existing folders keep their modes.
    for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
}

}

// Tries XDG_RUNTIME_DIR, then XDG_CACHE_HOME, then HOME, then the password entry. Relative values
// are ignored, and it returns empty when none is usable.
std::string instance_dir()
{
    auto absolute = [](char const* path) { return path && path[0] == '/' ? std::string(path) : std::string(); };
    if (auto runtime = absolute(std::getenv("XDG_RUNTIME_DIR")); !runtime.empty())
        return runtime + "/zorvik";
    // Not under /tmp: any user may create a folder there, and one created
    // first by another user would leave every launch running on its own. The
    // user's own cache folder is one that nobody else can create.
    auto cache = absolute(std::getenv("XDG_CACHE_HOME"));
    if (cache.empty()) {
        auto home = absolute(std::getenv("HOME"));
        if (home.empty())
            if (passwd const* entry = ::getpwuid(::geteuid()))
                home = absolute(entry->pw_dir);
        if (home.empty())
            return {};
        cache = home + "/.cache";
    }
    make_private_dirs(cache);
    // Example: with only HOME=/home/u set, this returns "/home/u/.cache/zorvik-instance".
    return cache + "/" + std::string(fallback_instance_folder);
}

ClaimResult claim_instance(std::string const& dir, std::vector<std::string> const& args)
{
    if (!arguments_within_bounds(args))
        return claim_failed(ClaimFailure::bad_arguments,
            "the launch arguments are too many (at most " + std::to_string(max_launch_args) + "), longer than "
                + std::to_string(max_launch_arg_bytes / 1024) + " KiB or not clean UTF-8 text");
    if (dir.empty())
        return claim_failed(ClaimFailure::unusable_folder, "there is neither a runtime folder nor a home folder");
    auto dir_fd = open_private_dir(dir);
    if (!dir_fd)
        return claim_failed(ClaimFailure::unusable_folder, dir_fd.error);
    // Kept open for the whole loop, so each openat finds the lock inside the folder that was
    // checked, even if the path is swapped later.
    Fd dir_guard(*dir_fd.value);
    std::string const socket_path = dir + "/instance.sock";

    auto const deadline = std::chrono::steady_clock::now() + connect_patience;
    for (;;) {
        Fd lock_fd(::openat(dir_guard.get(), "instance.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (lock_fd.get() < 0)
            return claim_failed(ClaimFailure::unusable_folder, errno_text("cannot open the instance lock"));
        // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting.
        if (::flock(lock_fd.get(), LOCK_EX | LOCK_NB) == 0)
            return become_primary(lock_fd, socket_path);
        if (errno != EWOULDBLOCK)
            return claim_failed(ClaimFailure::unusable_folder, errno_text("cannot lock the instance lock"));
        // The lock is closed before handing over, so a waiting launch holds nothing. If the
        // primary ends in between, the next round's flock succeeds and this launch becomes the
        // primary.
        lock_fd.reset();

        std::string error;
        switch (hand_over(socket_path, args, error)) {
        case HandOver::delivered:
            return {Claim{LaunchRole::secondary, nullptr}, {}};
        case HandOver::refused:
            return claim_failed(ClaimFailure::not_handed_over, error);
        case HandOver::no_answer:
            break;
        }
        // The deadline is checked only after a round without an answer, so a primary that never
        // answers ends the claim about 5 s after the first attempt.
        if (std::chrono::steady_clock::now() >= deadline)
            return claim_failed(ClaimFailure::not_handed_over, "the running instance does not answer");
        std::this_thread::sleep_for(retry_pause);
    }
}

// Clears the arguments so nothing from a refused message survives. The refused state stops feed's
// loop for good.
void LaunchMessageReader::refuse(char const* why)
{
    m_state = State::refused;
    m_refusal = std::string("refused a launch message: ") + why;
    m_args.clear();
}

// Runs after the count and after each argument. Example: a count of 0 goes straight to the check
// and is taken as an empty launch.
void LaunchMessageReader::next_argument()
{
    if (m_args.size() < m_count) {
        m_field = Field::length;
        m_need = 4;
        return;
    }
    // Per-field checks covered only the count and the lengths; the UTF-8 rule is applied here,
    // once all arguments are in.
    if (!arguments_within_bounds(m_args))
        return refuse("argument is not clean text");
    m_state = State::taken;
}

void LaunchMessageReader::field_done()
{
    auto u32 = [this] {
        auto const* b = reinterpret_cast<unsigned char const*>(m_bytes.data());
        return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    };
    switch (m_field) {
    case Field::magic:
        m_field = Field::count;
        m_need = 4;
        break;
    case Field::count:
        m_count = u32();
        if (m_count > max_launch_args)
            return refuse("too many arguments");
        next_argument();
        break;
    case Field::length: {
        auto const size = u32();
        if (size > max_launch_arg_bytes)
            return refuse("argument too long");
        m_field = Field::text;
        m_need = size;
        // feed finishes a field only while bytes remain. An empty argument is stored at once so
        // that one ending the message is not left waiting for bytes that never come.
        if (size == 0) {
            m_args.emplace_back();
            next_argument();
        }
        break;
    }
    case Field::text:
        m_args.push_back(m_bytes);
        next_argument();
        break;
    }
    // Each field fills from empty. refuse returns before this line, but the refused state ignores
    // whatever is left.
    m_bytes.clear();
}

// Each round takes only what the current field still lacks. Example: a first chunk of 20 bytes
// completes the 16-byte magic, then the 4-byte count. Bytes after a finished message are not read.
LaunchMessageReader::State LaunchMessageReader::feed(std::string_view bytes)
{
    if (!m_started) {
        m_started = true;
        m_need = message_magic.size();
    }
    while (!bytes.empty() && m_state == State::reading) {
        auto const take = std::min(m_need - m_bytes.size(), bytes.size());
        m_bytes.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        // A stray client speaking something else is refused at its first
        // wrong byte, not after it has said as much as the magic line.
        if (m_field == Field::magic && !message_magic.starts_with(m_bytes))
            refuse("not a launch message");
        else if (m_bytes.size() == m_need)
            field_done();
    }
    return m_state;
}

// Called when the peer closes or fails. Ending inside the magic, or before any byte, means not a
// message; ending later means one cut short.
LaunchMessageReader::State LaunchMessageReader::end()
{
    if (m_state == State::reading)
        refuse(m_started && m_field != Field::magic ? "message cut short" : "not a launch message");
    return m_state;
}

// The connection object exists before the user check, so a refused peer's descriptor is still
// closed. EMFILE and ENFILE are reported apart from an empty queue.
AcceptResult LaunchConnection::accept(int listen_fd)
{
    auto failed = [](AcceptFailure kind, std::string text) {
        return AcceptResult{std::nullopt, {kind, std::move(text)}};
    };
    int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        bool const exhausted = errno == EMFILE || errno == ENFILE;
        return failed(exhausted ? AcceptFailure::out_of_descriptors : AcceptFailure::none_waiting,
            errno_text("no launch to accept"));
    }
    auto connection = std::make_unique<LaunchConnection>(fd);
    if (!peer_is_this_user(fd))
        return failed(AcceptFailure::other_user, "refused a launch message from another user");
    return {std::move(connection), {}};
}

LaunchConnection::LaunchConnection(int fd)
    : m_fd(fd)
{
}

LaunchConnection::~LaunchConnection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Reads until the socket has nothing more (returning reading) or the reader finishes. The single
// acknowledgement goes out on the first finished call; later calls return the stored state.
LaunchMessageReader::State LaunchConnection::read_available()
{
    using State = LaunchMessageReader::State;
    std::array<char, 4096> buffer{};
    while (m_reader.state() == State::reading) {
        auto const got = ::recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return State::reading;
        // A recv of 0 (peer closed) or any other error ends the message as it stands.
        if (got <= 0)
            m_reader.end();
        else
            m_reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    if (m_answered)
        return m_state;
    m_answered = true;
    m_state = m_reader.state();
    // One byte into an empty socket buffer does not block; a sender that has
    // gone away makes it fail, and its message is not taken.
    char const ack = m_state == State::taken ? ack_taken : ack_refused;
    // If the acknowledgement cannot be sent, a taken message becomes refused, so the receiver does
    // not act on arguments whose sender never learned they were taken.
    if (::send(m_fd, &ack, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1 && m_state == State::taken) {
        m_state = State::refused;
        m_gone = "the launching process went away";
    }
    return m_state;
}

}
