#pragma once

// One running instance per user. The first launch becomes the primary: it
// holds an exclusive flock on a lock file in a private runtime folder and
// listens on a Unix socket beside it. A later launch finds the lock taken,
// connects, hands over its arguments and exits. The lock, not the socket file,
// decides who is primary, so a live primary's socket is never unlinked and a
// socket left behind by a crashed primary is simply replaced.
//
// This file knows nothing of GTK: the backend attaches the listening socket to
// its main loop and turns messages into run events.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::gtk {

// Bounds of a hand-over message. A launch from the system carries one URL;
// anything beyond these bounds is refused as a whole.
inline constexpr std::size_t max_launch_args = 16;
inline constexpr std::size_t max_launch_arg_bytes = 16 * 1024;

// A value or the failure (its text, unless said otherwise).
template<typename T, typename E = std::string>
struct InstanceResult {
    std::optional<T> value;
    E error;
    explicit operator bool() const { return value.has_value(); }
};

// The primary's hold on the instance: the locked file and the listening
// socket. Destroying it removes the socket file and releases the lock.
class InstanceLock {
public:
    InstanceLock(int lock_fd, int listen_fd, std::string socket_path);
    ~InstanceLock();
    InstanceLock(InstanceLock const&) = delete;
    InstanceLock& operator=(InstanceLock const&) = delete;

    int listen_fd() const { return m_listen_fd; }
    std::string const& socket_path() const { return m_socket_path; }

private:
    int m_lock_fd{-1};
    int m_listen_fd{-1};
    std::string m_socket_path;
};

enum class LaunchRole { primary, secondary };

struct Claim {
    LaunchRole role{LaunchRole::primary};
    // Set for the primary only.
    std::shared_ptr<InstanceLock> lock;
};

// Why a launch could not claim the instance. The two call for opposite
// answers: without a usable folder no instance can be found, so the launch may
// as well run on its own; with a live primary holding the lock, a second full
// instance would mean a second tray icon, shortcuts that fail to grab and the
// launch's URLs lost, so the launch must end instead.
enum class ClaimFailure {
    // The folder, its lock or the socket cannot be used at all.
    unusable_folder,
    // Another instance holds the lock but did not take this launch: it does
    // not answer, refused the message, or belongs to another user.
    not_handed_over,
    // The launch's own arguments are beyond the bounds of a message.
    bad_arguments,
};

struct ClaimError {
    ClaimFailure kind{ClaimFailure::unusable_folder};
    std::string text{};
};

// The folder for the lock and the socket: "$XDG_RUNTIME_DIR/zorvik". Without
// an absolute XDG_RUNTIME_DIR it falls back to "zorvik-instance" in the
// user's cache folder ("$XDG_CACHE_HOME", or ".cache" in the home folder,
// made with mode 0700 when missing), which claim_instance checks just as
// strictly; empty when there is no home folder either.
std::string instance_dir();

// Becomes the primary, or hands `args` to the running primary and reports
// `secondary` once the primary has acknowledged them. Fails with
// `bad_arguments` when `args` exceed the message bounds (checked first, so
// such a launch never becomes anything); with `unusable_folder` when `dir` is
// empty, the folder is not a directory owned by this user with mode 0700 (it
// is created so when missing) or its lock or socket cannot be made; and with
// `not_handed_over` when the peer on the socket is another user, the primary
// refuses the message, or no primary answers while the lock stays taken.
InstanceResult<Claim, ClaimError> claim_instance(std::string const& dir, std::vector<std::string> const& args);

// Reads one launch message as its bytes arrive, in pieces of any size: the
// magic line, a count within bounds and that many clean, bounded texts, each
// length-prefixed. Bytes after a whole message are ignored. A refusal is one
// of a few fixed texts, never the message's content (which may hold a token).
class LaunchMessageReader {
public:
    enum class State { reading, taken, refused };

    // Takes the next bytes; answers the state after them.
    State feed(std::string_view bytes);
    // The sender has stopped: a message still being read was cut short.
    State end();

    State state() const { return m_state; }
    // The arguments of a taken message.
    std::vector<std::string> const& args() const { return m_args; }
    std::string const& refusal() const { return m_refusal; }

private:
    enum class Field { magic, count, length, text };
    void refuse(char const* why);
    void field_done();
    void next_argument();

    State m_state{State::reading};
    Field m_field{Field::magic};
    std::size_t m_need{0};
    bool m_started{false};
    std::string m_bytes{};
    std::uint32_t m_count{0};
    std::vector<std::string> m_args{};
    std::string m_refusal{};
};

// How long a later launch has for its whole message once connected.
inline constexpr std::chrono::milliseconds launch_message_deadline{3000};

// Why no connection was accepted. Out of file descriptors, the connection
// stays queued and the listening socket stays readable, so a caller that
// watches the socket must stop watching it for a while.
enum class AcceptFailure { none_waiting, out_of_descriptors, other_user };

struct AcceptError {
    AcceptFailure kind{AcceptFailure::none_waiting};
    std::string text{};
};

class LaunchConnection;
using AcceptResult = InstanceResult<std::unique_ptr<LaunchConnection>, AcceptError>;

// One later launch's connection to the primary, read without ever blocking,
// so that the primary's main loop can wait for it alongside everything else.
class LaunchConnection {
public:
    // Accepts a connection waiting on the listening socket. Fails with
    // `out_of_descriptors` when the process or the system has no file
    // descriptor left (EMFILE, ENFILE), with `other_user` when the peer is
    // another user (then it is closed at once), and with `none_waiting` when
    // none waits or accepting failed otherwise.
    static AcceptResult accept(int listen_fd);

    explicit LaunchConnection(int fd);
    ~LaunchConnection();
    LaunchConnection(LaunchConnection const&) = delete;
    LaunchConnection& operator=(LaunchConnection const&) = delete;

    int fd() const { return m_fd; }

    // Reads what has arrived so far. `reading` while more is expected; once
    // the message is taken or refused, the sender has had its answer (a taken
    // message whose sender went away before it could be told is refused).
    LaunchMessageReader::State read_available();
    std::vector<std::string> const& args() const { return m_reader.args(); }
    std::string const& refusal() const { return m_gone.empty() ? m_reader.refusal() : m_gone; }

private:
    int m_fd{-1};
    LaunchMessageReader m_reader{};
    bool m_answered{false};
    LaunchMessageReader::State m_state{LaunchMessageReader::State::reading};
    std::string m_gone{};
};

}
