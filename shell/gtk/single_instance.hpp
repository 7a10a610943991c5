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

// A value or the text of the failure.
template<typename T>
struct InstanceResult {
    std::optional<T> value;
    std::string error;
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

// The folder for the lock and the socket: "$XDG_RUNTIME_DIR/zorvik". Without
// an absolute XDG_RUNTIME_DIR it falls back to a per-user folder under /tmp,
// which claim_instance checks just as strictly.
std::string instance_dir();

// Becomes the primary, or hands `args` to the running primary and reports
// `secondary` once the primary has acknowledged them. Fails when the folder
// is not a directory owned by this user with mode 0700 (it is created so when
// missing), when the peer on the socket is another user, or when no primary
// answers while the lock stays taken.
InstanceResult<Claim> claim_instance(std::string const& dir, std::vector<std::string> const& args);

// Accepts one connection on the primary's socket and reads the message. The
// peer must run as this user; the message must be well formed and within
// the bounds above. The sender gets its acknowledgement only for a message
// that was taken. A refused connection is an error (without the message's
// content, which may hold a token).
InstanceResult<std::vector<std::string>> accept_launch(int listen_fd);

}
