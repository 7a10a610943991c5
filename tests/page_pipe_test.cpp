#include <gtest/gtest.h>

#include "pages/page_pipe.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zorvik::pipe;

namespace {

struct Sent {
    FrameKind kind;
    std::uint32_t number;
    std::string body;
};

// Feeds the stream to a reader `chunk` bytes at a time at most, the way reads
// from a socket come in, and collects the frames.
std::vector<Frame> read_all(std::string const& stream, std::size_t chunk, FrameReader& reader)
{
    std::vector<Frame> frames;
    std::size_t at = 0;
    while (at < stream.size() && !reader.broken) {
        std::size_t const n = std::min({chunk, reader.next_size(), stream.size() - at});
        std::copy_n(stream.data() + at, n, reader.next_bytes());
        at += n;
        if (auto frame = reader.took(n))
            frames.push_back(std::move(*frame));
    }
    return frames;
}

}

TEST(PagePipeFrames, ComeOutWholeAndInOrderHoweverTheStreamIsCut)
{
    std::string large(70000, 'x');
    large[12345] = '\0';
    std::vector<Sent> const sent = {
        {FrameKind::command, 1, R"({"secret":"s","cmd":"auth_get","args":{}})"},
        {FrameKind::answer, 1, "null"},
        {FrameKind::refusal, 0xfffffffe, "the command channel refused the message"},
        {FrameKind::event, 7, std::string("tasks-changed\0{\"id\":\"a\"}", 25)},
        {FrameKind::answer, 2, ""},
        {FrameKind::command, 3, large},
        {FrameKind::answer, 3, "\xe4\xbb\xbb\xe5\x8b\x99"},
    };
    std::string stream;
    for (auto const& s : sent)
        append_frame(stream, s.kind, s.number, s.body);

    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{8}, head_bytes, head_bytes + 1,
             std::size_t{4096}, stream.size()}) {
        FrameReader reader;
        auto const frames = read_all(stream, chunk, reader);
        EXPECT_FALSE(reader.broken) << chunk;
        ASSERT_EQ(frames.size(), sent.size()) << chunk;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(frames[i].kind, sent[i].kind) << chunk << " " << i;
            EXPECT_EQ(frames[i].number, sent[i].number) << chunk << " " << i;
            EXPECT_EQ(frames[i].text(), sent[i].body) << chunk << " " << i;
            // Handed on as text: a zero byte follows every body.
            EXPECT_EQ(frames[i].body[frames[i].size], '\0') << chunk << " " << i;
        }
    }
}

TEST(PagePipeFrames, AHeadThatIsNotOursBreaksTheStreamForGood)
{
    struct Case {
        char const* what;
        unsigned char kind;
        std::uint32_t size;
    };
    Case const cases[] = {
        {"kind zero", 0, 4},
        {"unknown kind", 5, 4},
        {"a body over the limit", static_cast<unsigned char>(FrameKind::command),
            static_cast<std::uint32_t>(max_body_bytes + 1)},
        {"the largest length", static_cast<unsigned char>(FrameKind::answer), 0xffffffff},
    };
    for (auto const& c : cases) {
        auto head = frame_head(FrameKind::command, 1, c.size);
        head.bytes[8] = static_cast<char>(c.kind);
        std::string stream(head.bytes, head_bytes);
        stream += "body";
        // A good frame after it is not read either.
        append_frame(stream, FrameKind::command, 2, "{}");
        FrameReader reader;
        auto const frames = read_all(stream, 3, reader);
        EXPECT_TRUE(reader.broken) << c.what;
        EXPECT_TRUE(frames.empty()) << c.what;
        EXPECT_FALSE(reader.took(1)) << c.what;
    }
}

TEST(PagePipeFrames, WhatTheSocketDoesNotTakeAtOnceFollowsInOrder)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
    int const small = 4096;
    setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);

    std::string large(1 << 20, 'c');
    for (std::size_t i = 0; i < large.size(); i += 997)
        large[i] = static_cast<char>('a' + i % 26);
    Outbox out;
    EXPECT_EQ(send_frame(ends[0], out, FrameKind::answer, 1, large), Written::some);
    FrameReader reader;
    std::vector<Frame> frames;
    // With room in the socket again, a second frame still queues behind the
    // rest of the first rather than cut into it.
    ssize_t const taken = read(ends[1], reader.next_bytes(), reader.next_size());
    ASSERT_EQ(taken, static_cast<ssize_t>(head_bytes));
    reader.took(head_bytes);
    for (ssize_t n; (n = read(ends[1], reader.next_bytes(), reader.next_size())) > 0;)
        ASSERT_FALSE(reader.took(static_cast<std::size_t>(n)));
    EXPECT_EQ(send_frame(ends[0], out, FrameKind::event, 2, "small"), Written::some);

    for (int turn = 0; turn < 100000 && frames.size() < 2; ++turn) {
        ssize_t n = read(ends[1], reader.next_bytes(), reader.next_size());
        if (n > 0) {
            if (auto frame = reader.took(static_cast<std::size_t>(n)))
                frames.push_back(std::move(*frame));
        } else if (!out.empty()) {
            ASSERT_NE(write_out(ends[0], out), Written::failed);
        }
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].number, 1u);
    EXPECT_TRUE(frames[0].text() == large);
    EXPECT_EQ(frames[1].kind, FrameKind::event);
    EXPECT_EQ(frames[1].text(), "small");
    EXPECT_TRUE(out.empty());
    // A buffer of the cache's size is not kept once it is out.
    EXPECT_LT(out.bytes.capacity(), large.size());

    // The other side gone: a failure to report, not a signal that ends the process.
    close(ends[1]);
    EXPECT_EQ(send_frame(ends[0], out, FrameKind::answer, 3, "null"), Written::failed);
    close(ends[0]);
}

// The program's end against a page that reads its answers slowly: answers of
// a whole cache each, the program reading no more commands while too much of
// them waits and again once that has drained, the page reading in pieces.
TEST(PagePipeFrames, ASideThatHasTooMuchWaitingReadsNoMoreUntilItDrains)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
    std::string const answer(1 << 20, 'a');
    constexpr std::uint32_t count = 64;
    Outbox out;
    bool reading = true;
    std::uint32_t sent = 0;
    auto send_next = [&] {
        ASSERT_NE(send_frame(ends[0], out, FrameKind::answer, ++sent, answer), Written::failed);
        reading = reads_on(reading, out);
    };

    // A page that reads nothing: the program stops once more than the bound waits.
    while (reading)
        send_next();
    EXPECT_GT(out.waiting(), pause_reading_bytes);
    EXPECT_LE(out.waiting(), pause_reading_bytes + head_bytes + answer.size());
    EXPECT_FALSE(reads_on(false, out));

    FrameReader reader;
    std::uint32_t received = 0;
    int pauses = 1;
    std::size_t most_held = 0;
    for (int turn = 0; received < count && turn < 1000000; ++turn) {
        ssize_t const n = read(ends[1], reader.next_bytes(), std::min<std::size_t>(reader.next_size(), 64 * 1024));
        if (n > 0) {
            if (auto frame = reader.took(static_cast<std::size_t>(n))) {
                EXPECT_EQ(frame->number, ++received);
                EXPECT_TRUE(frame->text() == answer) << received;
            }
        }
        if (!out.empty())
            ASSERT_NE(write_out(ends[0], out), Written::failed);
        bool const was_reading = reading;
        reading = reads_on(reading, out);
        if (reading && !was_reading)
            EXPECT_LE(out.waiting(), resume_reading_bytes) << "reads again only once it has drained";
        if (reading && sent < count)
            send_next();
        if (was_reading && !reading)
            ++pauses;
        most_held = std::max(most_held, out.bytes.capacity());
    }
    EXPECT_EQ(received, count);
    EXPECT_GT(pauses, 1) << "it stops again when the page falls behind again";
    // What the socket took is not held while more keeps coming.
    EXPECT_LT(most_held, 4 * pause_reading_bytes);
    close(ends[0]);
    close(ends[1]);
}
