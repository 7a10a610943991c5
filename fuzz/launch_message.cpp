// Any bytes a later launch could send over the one-instance socket, read by
// accept_launch. A message is taken only when it is exactly the magic line,
// a count within bounds and that many clean, bounded texts, each length-
// prefixed; a refusal is one of the fixed texts and never repeats what the
// message held (a launch argument may carry a token).

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "harness.hpp"
#include "single_instance.hpp"

using namespace zorvik;

namespace {

constexpr std::string_view k_magic = "ZORVIK-LAUNCH/1\n";

// A socket in the abstract namespace, so that no file is left behind.
struct Listener {
    int fd{-1};
    sockaddr_un addr{};
    socklen_t addr_size{0};
};

Listener const& listener()
{
    static Listener l = [] {
        Listener out;
        out.addr.sun_family = AF_UNIX;
        std::string const name = "zorvik-fuzz-launch-" + std::to_string(::getpid());
        std::memcpy(out.addr.sun_path + 1, name.data(), name.size());
        out.addr_size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        out.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        fuzz::require(::bind(out.fd, reinterpret_cast<sockaddr const*>(&out.addr), out.addr_size) == 0, "cannot bind");
        fuzz::require(::listen(out.fd, 4) == 0, "cannot listen");
        return out;
    }();
    return l;
}

void put_u32(std::string& out, std::size_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

bool is_fixed_refusal(std::string const& error)
{
    for (char const* text : {"refused a launch message: not a launch message",
             "refused a launch message: too many arguments", "refused a launch message: argument too long",
             "refused a launch message: message cut short", "refused a launch message: argument is not clean text"})
        if (error == text)
            return true;
    return false;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // The magic line is prepended for half of the inputs, so that the
    // fuzzer spends its time past it.
    std::string message;
    if (size > 0 && (data[0] & 1))
        message = k_magic;
    if (size > 0)
        message.append(reinterpret_cast<char const*>(data) + 1, size - 1);

    int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto const& l = listener();
    fuzz::require(::connect(client, reinterpret_cast<sockaddr const*>(&l.addr), l.addr_size) == 0, "cannot connect");
    fuzz::require(::send(client, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size()),
        "cannot send the message");
    ::shutdown(client, SHUT_WR);

    auto launch = gtk::accept_launch(l.fd);
    char ack = 0;
    bool const acked = ::recv(client, &ack, 1, 0) == 1;
    ::close(client);

    if (!launch) {
        fuzz::require(is_fixed_refusal(launch.error), "a refusal is one of the fixed texts", launch.error);
        fuzz::require(acked && ack == 'R', "a refused sender hears the refusal");
        return 0;
    }
    fuzz::require(acked && ack == 'A', "a taken message is acknowledged");
    auto const& args = *launch.value;
    fuzz::require(args.size() <= gtk::max_launch_args, "no more arguments than the bound");
    // The message the arguments came from, byte for byte.
    std::string expected(k_magic);
    put_u32(expected, args.size());
    for (auto const& arg : args) {
        fuzz::require(arg.size() <= gtk::max_launch_arg_bytes, "no argument beyond the bound");
        for (unsigned char c : arg)
            fuzz::require(c >= 0x20 && c != 0x7f, "no control character in an argument");
        put_u32(expected, arg.size());
        expected += arg;
    }
    fuzz::require(message.starts_with(expected), "the arguments are the message's own");
    return 0;
}
