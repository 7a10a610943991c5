// Any bytes a later launch could send over the one-instance socket, read by
// the primary's message reader in pieces of the sizes the input picks (the
// socket hands over whatever has arrived). A message is taken only when it is
// exactly the magic line, a count within bounds and that many clean, bounded
// texts, each length-prefixed, and the same whatever the pieces; a refusal is
// one of the fixed texts and never repeats what the message held (a launch
// argument may carry a token).

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "harness.hpp"
#include "single_instance/single_instance.hpp"

using namespace zorvik;

namespace {

constexpr std::string_view k_magic = "ZORVIK-LAUNCH/1\n";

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

using State = gtk::LaunchMessageReader::State;

// Feeds the message in pieces of 1 to 16 bytes as `sizes` says, then ends it.
gtk::LaunchMessageReader read_in_pieces(std::string_view message, std::string_view sizes)
{
    gtk::LaunchMessageReader reader;
    std::size_t turn = 0;
    while (!message.empty() && reader.state() == State::reading) {
        std::size_t const size = sizes.empty()
            ? message.size()
            : 1 + (static_cast<unsigned char>(sizes[turn++ % sizes.size()]) & 15);
        reader.feed(message.substr(0, size));
        message.remove_prefix(std::min(size, message.size()));
    }
    reader.end();
    return reader;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // The magic line is prepended for half of the inputs, so that the
    // fuzzer spends its time past it; the first bytes pick the pieces.
    if (size < 2)
        return 0;
    std::string message;
    if (data[0] & 1)
        message = k_magic;
    std::size_t const piece_bytes = std::min<std::size_t>(data[1] & 7, size - 2);
    std::string_view const sizes(reinterpret_cast<char const*>(data) + 2, piece_bytes);
    message.append(reinterpret_cast<char const*>(data) + 2 + piece_bytes, size - 2 - piece_bytes);

    auto const whole = read_in_pieces(message, {});
    auto const pieces = read_in_pieces(message, sizes);
    fuzz::require(whole.state() == pieces.state() && whole.args() == pieces.args(),
        "the pieces do not change what is read", message);

    if (whole.state() != State::taken) {
        fuzz::require(is_fixed_refusal(whole.refusal()), "a refusal is one of the fixed texts", whole.refusal());
        return 0;
    }
    auto const& args = whole.args();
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
