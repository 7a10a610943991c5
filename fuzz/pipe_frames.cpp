// Any bytes the web process could write on a page's pipe, read by the frame
// reader of shell/gtk/pages/page_pipe.hpp in the cuts that the input picks, the way
// the socket hands over whatever has arrived. However the stream is cut, the
// reader gives exactly the whole frames that the stream holds, each body
// followed by a zero byte; it holds no more memory at any time than one body
// of the frame limit; and once a head is not ours (an unknown kind, a body
// over the limit) it gives nothing more, ever.

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "harness.hpp"
#include "pages/page_pipe.hpp"

using namespace zorvik;
using namespace zorvik::pipe;

namespace {

// What the allocator holds for the reader while it reads: counted only
// between start_counting() and the end of the input's reading.
bool counting = false;
long long live_bytes = 0;
long long most_bytes = 0;

void on_malloc(void const volatile*, std::size_t size)
{
    if (!counting)
        return;
    live_bytes += static_cast<long long>(size);
    most_bytes = std::max(most_bytes, live_bytes);
}

void on_free(void const volatile* pointer)
{
    if (counting && pointer)
        live_bytes -= static_cast<long long>(__sanitizer_get_allocated_size(const_cast<void const*>(pointer)));
}

void start_counting()
{
    live_bytes = most_bytes = 0;
    counting = true;
}

// Room beside the one body: the body's shared owner and the frame on its way out.
constexpr long long k_bookkeeping_bytes = 4096;

std::uint32_t little_endian(std::string_view bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    return value;
}

struct Expected {
    FrameKind kind;
    std::uint32_t number;
    std::string_view body;
};

// The stream as the frame format reads it, whole: its frames, as long as each
// head is ours, and whether a head that is not ours ended it.
struct Reading {
    std::vector<Expected> frames{};
    bool broken{false};
};

Reading read_whole(std::string_view stream)
{
    Reading reading;
    while (stream.size() >= head_bytes) {
        std::uint32_t const size = little_endian(stream);
        auto const kind = static_cast<unsigned char>(stream[8]);
        if (kind < static_cast<unsigned char>(FrameKind::command) || kind > static_cast<unsigned char>(FrameKind::event)
            || size > max_body_bytes) {
            reading.broken = true;
            break;
        }
        if (stream.size() - head_bytes < size)
            break;
        reading.frames.push_back({static_cast<FrameKind>(kind), little_endian(stream.substr(4)), stream.substr(head_bytes, size)});
        stream.remove_prefix(head_bytes + size);
    }
    return reading;
}

// A cut of 1 to 255 bytes, or all that has come when the byte is 255.
std::size_t cut_size(unsigned char byte, std::size_t rest) { return byte == 255 ? rest : std::size_t{byte} + 1; }

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // The first byte says how many of the next bytes pick the cuts, in turn;
    // the rest is the stream.
    if (size < 1)
        return 0;
    std::size_t const cut_bytes = std::min<std::size_t>(data[0] & 15, size - 1);
    std::string_view const cuts(reinterpret_cast<char const*>(data) + 1, cut_bytes);
    std::string_view const stream(reinterpret_cast<char const*>(data) + 1 + cut_bytes, size - 1 - cut_bytes);
    auto const expected = read_whole(stream);

    std::size_t at = 0;
    std::size_t turn = 0;
    std::size_t taken = 0;
    start_counting();
    {
        FrameReader reader;
        while (at < stream.size() && !reader.broken) {
            std::size_t const rest = stream.size() - at;
            std::size_t const cut
                = cuts.empty() ? rest : cut_size(static_cast<unsigned char>(cuts[turn++ % cuts.size()]), rest);
            std::size_t const n = std::min({cut, reader.next_size(), rest});
            fuzz::require(n > 0, "a reader that is not broken always has room for more");
            std::memcpy(reader.next_bytes(), stream.data() + at, n);
            at += n;
            auto frame = reader.took(n);
            fuzz::require(most_bytes <= static_cast<long long>(max_body_bytes) + 1 + k_bookkeeping_bytes,
                "the reader holds no more than one body of the frame limit");
            if (!frame)
                continue;
            fuzz::require(taken < expected.frames.size(), "no frame that the stream does not hold");
            auto const& want = expected.frames[taken++];
            fuzz::require(frame->kind == want.kind && frame->number == want.number && frame->text() == want.body,
                "each frame is the stream's own, whole and in order");
            fuzz::require(frame->body[frame->size] == '\0', "a zero byte follows every body");
        }
        fuzz::require(reader.broken == expected.broken, "the stream breaks exactly at a head that is not ours");
        if (reader.broken) {
            fuzz::require(reader.next_size() == 0 && !reader.took(0), "a broken stream stays broken");
            // What the web process sends after it is never read into a frame.
            fuzz::require(!reader.took(1) && reader.broken, "a broken stream gives nothing more");
        }
    }
    counting = false;
    fuzz::require(taken == expected.frames.size(), "every whole frame of the stream is read");
    return 0;
}
