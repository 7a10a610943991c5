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

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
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
// an absolute XDG_RUNTIME_DIR it falls back to a per-user folder under /tmp,
// which claim_instance checks just as strictly.
std::string instance_dir();

// Becomes the primary, or hands `args` to the running primary and reports
// `secondary` once the primary has acknowledged them. Fails with
// `bad_arguments` when `args` exceed the message bounds (checked first, so
// such a launch never becomes anything); with `unusable_folder` when the
// folder is not a directory owned by this user with mode 0700 (it is created
// so when missing) or its lock or socket cannot be made; and with
// `not_handed_over` when the peer on the socket is another user, the primary
// refuses the message, or no primary answers while the lock stays taken.
InstanceResult<Claim, ClaimError> claim_instance(std::string const& dir, std::vector<std::string> const& args);

// Accepts one connection on the primary's socket and reads the message. The
// peer must run as this user; the message must be well formed and within
// the bounds above. The sender gets its acknowledgement only for a message
// that was taken. A refused connection is an error (without the message's
// content, which may hold a token).
InstanceResult<std::vector<std::string>> accept_launch(int listen_fd);

}
