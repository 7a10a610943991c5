// The pipe between a page and the program: a socket that the program hands to
// the web process for each view, carrying the page's command messages and
// their answers, and the events for the page, in the order they were sent.
// WebKit's own message channel takes a main-loop turn and a thread hop on
// each side for every message, and copies a large one several times; this
// one is a single write and read each way.
//
// The stream is a sequence of frames: a head of nine bytes (the body's length
// as 32 bits, a number as 32 bits, both little-endian, and a kind) and the
// body. A command's answer or refusal carries the command's number; an event
// carries its id and a body of its name, a zero byte and its JSON payload.
//
// Plain C++ and POSIX without GLib: both the program and the web-process
// module build it.
#pragma once

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorvik::pipe {

enum class FrameKind : std::uint8_t {
    command = 1,
    answer = 2,
    refusal = 3,
    event = 4,
};

inline constexpr std::size_t head_bytes = 9;
// A page sends whole records (the task cache); a body larger than this is not
// a frame of ours, and the stream it came on cannot be trusted further.
inline constexpr std::size_t max_body_bytes = 64 * 1024 * 1024 + 1024;

// The name of the web-process message that asks for a view's pipe.
inline constexpr char const* request_name = "zorvik-pipe";

struct FrameHead {
    char bytes[head_bytes];
};

inline FrameHead frame_head(FrameKind kind, std::uint32_t number, std::size_t body_size)
{
    auto const size = static_cast<std::uint32_t>(body_size);
    FrameHead head{};
    for (int i = 0; i < 4; ++i) {
        head.bytes[i] = static_cast<char>(size >> (8 * i));
        head.bytes[4 + i] = static_cast<char>(number >> (8 * i));
    }
    head.bytes[8] = static_cast<char>(kind);
    return head;
}

inline void append_frame(std::string& out, FrameKind kind, std::uint32_t number, std::string_view body)
{
    out.append(frame_head(kind, number, body.size()).bytes, head_bytes);
    out.append(body);
}

// A received frame. The body is a buffer of its own, with a zero byte after
// it, so that it can be handed on as text without another copy.
struct Frame {
    FrameKind kind{};
    std::uint32_t number{0};
    std::shared_ptr<char[]> body{};
    std::size_t size{0};

    std::string_view text() const { return {body.get(), size}; }
};

// Reads a stream of frames straight into their bodies: ask where the next
// bytes go, read at most that many there, and say how many came.
struct FrameReader {
    unsigned char head[head_bytes]{};
    std::size_t head_filled{0};
    Frame frame{};
    std::size_t body_filled{0};
    bool in_body{false};
    bool broken{false};

    char* next_bytes() { return in_body ? frame.body.get() + body_filled : reinterpret_cast<char*>(head) + head_filled; }
    std::size_t next_size() const { return in_body ? frame.size - body_filled : head_bytes - head_filled; }

    // After `count` bytes were written at next_bytes(): the frame they
    // finished, if any. A head with an unknown kind or a body too large
    // breaks the stream for good.
    std::optional<Frame> took(std::size_t count)
    {
        if (broken)
            return std::nullopt;
        if (in_body) {
            body_filled += count;
        } else {
            head_filled += count;
            if (head_filled < head_bytes)
                return std::nullopt;
            std::uint32_t size = 0;
            std::uint32_t number = 0;
            for (int i = 0; i < 4; ++i) {
                size |= std::uint32_t{head[i]} << (8 * i);
                number |= std::uint32_t{head[4 + i]} << (8 * i);
            }
            if (head[8] < static_cast<unsigned char>(FrameKind::command)
                || head[8] > static_cast<unsigned char>(FrameKind::event) || size > max_body_bytes) {
                broken = true;
                return std::nullopt;
            }
            frame.kind = static_cast<FrameKind>(head[8]);
            frame.number = number;
            frame.size = size;
            frame.body.reset(new char[std::size_t{size} + 1]);
            frame.body[size] = '\0';
            body_filled = 0;
            in_body = true;
        }
        if (body_filled < frame.size)
            return std::nullopt;
        in_body = false;
        head_filled = 0;
        return std::move(frame);
    }
};

// What waits to be written on one side: frames queued before the socket
// took them.
struct Outbox {
    std::string bytes{};
    std::size_t sent{0};

    bool empty() const { return sent == bytes.size(); }
    std::size_t waiting() const { return bytes.size() - sent; }

    // Lets go of what the socket took, before more is queued: a page that
    // reads, however slowly, but never lets the queue run dry would otherwise
    // have the program hold everything it has ever read. Only once it is at
    // least as much as what still waits, so that each byte moves about once.
    void drop_sent()
    {
        if (sent > 0 && sent >= waiting()) {
            bytes.erase(0, sent);
            sent = 0;
        }
    }
};

// A side stops reading the other's frames while more than this waits to be
// written to it, and reads again once what waits is down to
// resume_reading_bytes. A page that sends commands without reading their
// answers (its main thread busy, or on purpose) then keeps its backlog in its
// own process and the socket's buffers, instead of growing the program by a
// whole task cache for each command. The gap between the two keeps a page
// that reads slowly from pausing and resuming the program at every write.
inline constexpr std::size_t pause_reading_bytes = 4 * 1024 * 1024;
inline constexpr std::size_t resume_reading_bytes = 1024 * 1024;

// Whether a side that is reading (or is not) reads on, given what waits.
inline bool reads_on(bool reading, Outbox const& out)
{
    return out.waiting() <= (reading ? pause_reading_bytes : resume_reading_bytes);
}

enum class Written { all, some, failed };

// Writes what waits without blocking, and never raises SIGPIPE: the other
// side may have ended.
inline Written write_out(int fd, Outbox& out)
{
    while (out.sent < out.bytes.size()) {
        ssize_t n = ::send(fd, out.bytes.data() + out.sent, out.bytes.size() - out.sent, MSG_NOSIGNAL);
        if (n > 0)
            out.sent += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && errno == EAGAIN)
            return Written::some;
        else
            return Written::failed;
    }
    // A whole task cache that had to wait leaves no buffer of its size behind.
    if (out.bytes.capacity() > 1024 * 1024)
        std::string().swap(out.bytes);
    else
        out.bytes.clear();
    out.sent = 0;
    return Written::all;
}

// Sends one frame. With nothing queued it goes straight from its body, so
// that a whole task cache is not copied once more on its way out; what the
// socket does not take yet is queued behind what waits.
inline Written send_frame(int fd, Outbox& out, FrameKind kind, std::uint32_t number, std::string_view body)
{
    auto const head = frame_head(kind, number, body.size());
    std::size_t const total = head_bytes + body.size();
    std::size_t sent = 0;
    while (out.empty() && sent < total) {
        iovec parts[2];
        std::size_t count = 0;
        if (sent < head_bytes)
            parts[count++] = {const_cast<char*>(head.bytes + sent), head_bytes - sent};
        std::size_t const body_sent = sent > head_bytes ? sent - head_bytes : 0;
        parts[count++] = {const_cast<char*>(body.data() + body_sent), body.size() - body_sent};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = count;
        ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n > 0)
            sent += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && errno == EAGAIN)
            break;
        else
            return Written::failed;
    }
    if (sent == total)
        return Written::all;
    out.drop_sent();
    if (sent < head_bytes)
        out.bytes.append(head.bytes + sent, head_bytes - sent);
    out.bytes.append(body.substr(sent > head_bytes ? sent - head_bytes : 0));
    return Written::some;
}

}
