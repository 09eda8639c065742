/*
 * Tests a byte stream that stores its data in chunks of a fixed size, and the monitor that counts
 * the memory of those chunks. Most tests write a known pattern, take it out by read, peek, copy or
 * consume, and compare both the bytes and the allocated amount. A stream finds the monitor through
 * a shared instance and is not handed one, so a monitor must exist before a stream and outlive it.
 * The fixture sees to that with the real monitor; the refusal tests install one of their own, and
 * the last test needs there to be none.
 */
#include <cerrno>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "net/socket_error.h"
#include "qjnet/rpc/mem_chunk_monitor.h"
#include "qjnet/rpc/mem_chunk_monitor_impl.h"
#include "qjnet/rpc/mem_chunk_stream.h"

namespace {

// Small, so that a few dozen bytes already cross several chunk boundaries.
const size_t chunk = 16;

// The run repeats after 26 bytes, not after 16, so neighbouring chunks differ: from 'a', the first
// three chunks start with 'a', 'q' and 'g'.
std::string pattern(size_t length, char first = 'a')
{
    std::string text(length, ' ');
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(first + i % 26);
    return text;
}

std::string read_all(mem_chunk_stream& stream)
{
    std::string text(stream.size(), '\0');
    EXPECT_EQ(text.size(), stream.read(text.data(), text.size()));
    return text;
}

class Mem_Chunk_Stream : public ::testing::Test
{
protected:
    void SetUp() override { monitor_ = dynamic_cast<t_mem_chunk_monitor_impl*>(t_mem_chunk_monitor::create()); }
    void TearDown() override
    {
        // A test's streams are locals of its body and are gone by now, so a remaining total means
        // a chunk was not reported as freed.
        EXPECT_EQ(0u, monitor_->total()) << "every chunk is given back";
        monitor_->release();
        EXPECT_EQ(nullptr, t_mem_chunk_monitor::instance());
    }

    t_mem_chunk_monitor_impl* monitor_ = nullptr;
};

TEST_F(Mem_Chunk_Stream, WritingExactlyOneChunkAddsAnEmptyTail)
{
    mem_chunk_stream stream(chunk);
    EXPECT_EQ(chunk, stream.allocated());
    EXPECT_EQ(chunk, monitor_->total());
    EXPECT_EQ(static_cast<int>(chunk), stream.write(pattern(chunk).data(), chunk));
    // The new tail comes as soon as the chunk is full, not with the next byte: 16 bytes stored, 32
    // allocated.
    EXPECT_EQ(2 * chunk, stream.allocated());
    EXPECT_EQ(2 * chunk, monitor_->total());
    EXPECT_EQ(chunk, stream.size());
}

TEST_F(Mem_Chunk_Stream, ReadingEverythingFreesAllChunksButTheLast)
{
    mem_chunk_stream stream(chunk);
    std::string text = pattern(5 * chunk + 3);
    ASSERT_EQ(static_cast<int>(text.size()), stream.write(text.data(), text.size()));
    // 5 * 16 + 3 = 83 bytes fill five chunks and start a sixth, 96 bytes in all.
    EXPECT_EQ(6 * chunk, stream.allocated());
    EXPECT_EQ(text, read_all(stream));
    EXPECT_EQ(chunk, stream.allocated());
    EXPECT_EQ(chunk, monitor_->total());

    // The last chunk was rewound: a full chunk fits into it again before a new one.
    stream.write(pattern(chunk - 1).data(), chunk - 1);
    // Fifteen bytes leave one free. A sixteenth would fill the chunk and add a tail, as in the
    // test above.
    EXPECT_EQ(chunk, stream.allocated());
}

TEST_F(Mem_Chunk_Stream, PeekShowsOnlyTheRunInTheHeadChunk)
{
    mem_chunk_stream stream(chunk);
    // A value peek would not give, so that the zero below must have been written by it.
    size_t run = 99;
    stream.peek(run);
    EXPECT_EQ(0u, run);

    std::string text = pattern(chunk + 5);
    stream.write(text.data(), text.size());
    char skipped[4];
    stream.read(skipped, sizeof(skipped));
    const char* first = stream.peek(run);
    // 17 bytes are unread, but only 12 of them lie in the head chunk; the other 5 show once those
    // 12 are consumed.
    EXPECT_EQ(chunk - 4, run);
    EXPECT_EQ(0, std::memcmp(first, text.data() + 4, run));
    EXPECT_EQ(text.size() - 4, stream.size()) << "peek removes nothing";

    EXPECT_EQ(run, stream.consume(run));
    first = stream.peek(run);
    EXPECT_EQ(5u, run);
    EXPECT_EQ(text.substr(chunk), std::string(first, run));
}

TEST_F(Mem_Chunk_Stream, CopyFrontSpansChunksAndRemovesNothing)
{
    mem_chunk_stream stream(chunk);
    const std::string text = pattern(3 * chunk + 7);
    stream.write(text.data(), text.size());
    char skipped[3];
    stream.read(skipped, sizeof(skipped));
    // These 32 bytes start at offset 3 and end at offset 34, so they touch three chunks.
    std::string front(2 * chunk, '\0');
    EXPECT_EQ(front.size(), stream.copy_front(front.data(), front.size()));
    EXPECT_EQ(text.substr(3, front.size()), front);
    EXPECT_EQ(text.size() - 3, stream.size());
    // Asks for 64 bytes when 55 - 3 = 52 are left.
    std::string all(4 * chunk, '\0');
    EXPECT_EQ(text.size() - 3, stream.copy_front(all.data(), all.size())) << "stops at the end";
    EXPECT_EQ(text.substr(3), all.substr(0, text.size() - 3));
}

TEST_F(Mem_Chunk_Stream, ReadsAndConsumesStopAtTheEnd)
{
    mem_chunk_stream stream(chunk);
    char buffer[64];
    EXPECT_EQ(0u, stream.read(buffer, sizeof(buffer)));
    EXPECT_EQ(0u, stream.consume(10));
    stream.write("abc", 3);
    EXPECT_EQ(3u, stream.read(buffer, sizeof(buffer)));
    EXPECT_EQ("abc", std::string(buffer, 3));
    stream.write(pattern(40).data(), 40);
    EXPECT_EQ(40u, stream.consume(1000));
    EXPECT_EQ(0u, stream.size());
}

// The bytes are checked through the head chunk's memory, which stays: the
// only chunk is rewound when emptied, never freed.
TEST_F(Mem_Chunk_Stream, BytesThatHeldASecretAreZeroOnceTaken)
{
    size_t run = 0;
    mem_chunk_stream wiping_consumer(chunk);
    wiping_consumer.write("secretpublic", 12);
    // The pointer is kept past the consumes on purpose, to look at memory the stream has already
    // given up.
    const char* front = wiping_consumer.peek(run);
    EXPECT_EQ(6u, wiping_consumer.consume_wiping(6));
    EXPECT_EQ(3u, wiping_consumer.consume(3));
    // A plain consume leaves the bytes as they were, which is why "pub" is still readable.
    EXPECT_EQ(std::string(6, '\0') + "pub", std::string(front, 9)) << "only the wiped run is zero";
    EXPECT_EQ("lic", read_all(wiping_consumer));

    mem_chunk_stream wiped_when_done(chunk);
    wiped_when_done.write("secret", 6);
    front = wiped_when_done.peek(run);
    // Set after the write, so it must also cover bytes that are already stored.
    wiped_when_done.wipe_when_done();
    EXPECT_EQ("secret", read_all(wiped_when_done));
    EXPECT_EQ(std::string(6, '\0'), std::string(front, 6));
}

// Mixed writes, reads and consumes across chunk boundaries against a model queue.
TEST_F(Mem_Chunk_Stream, KeepsByteOrderAcrossChunkBoundaries)
{
    mem_chunk_stream stream(chunk);
    std::deque<char> model;
    // Each step is bytes to write, then to read, then to consume. The sizes sit on and around
    // multiples of 16, and some steps leave one of the actions out.
    const size_t steps[][3] = {{1, 0, 0},   {15, 3, 0}, {16, 0, 16}, {33, 20, 1}, {0, 0, 5},
                               {47, 47, 0}, {5, 0, 2},  {64, 31, 0}, {0, 100, 0}};
    char next = 'A';
    for (const auto& step : steps)
    {
        std::string text = pattern(step[0], next);
        // Moves the first letter on by seven, A, H, O, V, C, so that bytes of different writes are
        // unlikely to be mistaken for each other.
        next = static_cast<char>('A' + (next - 'A' + 7) % 26);
        ASSERT_EQ(static_cast<int>(text.size()), stream.write(text.data(), text.size()));
        model.insert(model.end(), text.begin(), text.end());

        std::vector<char> got(step[1]);
        size_t n = stream.read(got.data(), got.size());
        // A step may ask for more than there is: the last one asks for 100 when 56 bytes are left,
        // and empties the stream.
        ASSERT_EQ(std::min(step[1], model.size()), n);
        for (size_t i = 0; i < n; ++i, model.pop_front())
            ASSERT_EQ(model.front(), got[i]);

        size_t dropped = stream.consume(step[2]);
        ASSERT_EQ(std::min(step[2], model.size()), dropped);
        model.erase(model.begin(), model.begin() + static_cast<long>(dropped));
        ASSERT_EQ(model.size(), stream.size());
        // Whole chunks are held for the unread bytes and the empty room of the tail.
        ASSERT_EQ(0u, stream.allocated() % chunk);
        // The extra byte states that the tail is never full, since filling it adds another chunk
        // at once.
        ASSERT_GE(stream.allocated(), model.size() + 1);
    }
}

TEST_F(Mem_Chunk_Stream, OverReleaseLogsAndResetsTheTotal)
{
    mem_chunk_stream stream(chunk);
    // Reports 160 bytes freed when only 16 are counted. The total must stop at zero and not wrap
    // round.
    monitor_->reg_free(&stream, 10 * chunk);
    EXPECT_EQ(0u, monitor_->total());
    // Give back what the stream will release, so the fixture's balance check holds.
    monitor_->reg_alloc(&stream, chunk);
}

TEST_F(Mem_Chunk_Stream, MonitorIsSharedByReference)
{
    t_mem_chunk_monitor* again = t_mem_chunk_monitor::create();
    EXPECT_EQ(monitor_, again);
    // release returns the references that remain: the fixture's one, which keeps the instance
    // alive until TearDown.
    EXPECT_EQ(1, again->release());
    EXPECT_EQ(monitor_, t_mem_chunk_monitor::instance());
}

// Grants the first chunks it is asked for, then refuses.
class Stingy_Monitor : public t_mem_chunk_monitor
{
public:
    explicit Stingy_Monitor(int grants) : grants_(grants) {}
    // Both ways of asking draw on the same count, and once it is used up each later request is
    // refused.
    bool reg_alloc(const mem_chunk_stream*, size_t) override { return grants_-- > 0; }
    bool record_alloc(const mem_chunk_stream*, size_t) override { return grants_-- > 0; }
    void reg_free(const mem_chunk_stream*, size_t) override {}
    void attach(const mem_chunk_stream*) override {}
    void detach(const mem_chunk_stream*) override {}

private:
    int grants_;
};

TEST(Mem_Chunk_Stream_Refusals, WriteStopsWhereTheMonitorRefusesAndKeepsTheBytes)
{
    Stingy_Monitor* monitor = new Stingy_Monitor(2);
    {
        // The inner block ends the stream before the monitor is released.
        mem_chunk_stream stream(chunk);
        std::string text = pattern(3 * chunk);
        // The result is -1 although 32 bytes were stored, so a caller learns how much was kept
        // from size(), not from the return value.
        EXPECT_EQ(-1, stream.write(text.data(), text.size()));
        // The first chunk and the one granted after it are full; the write
        // stopped when the second full chunk's successor was refused.
        EXPECT_EQ(2 * chunk, stream.size());
        EXPECT_EQ(3 * chunk, stream.allocated());
        EXPECT_EQ(text.substr(0, 2 * chunk), read_all(stream));
    }
    monitor->release();
}

TEST(Mem_Chunk_Stream_Refusals, DeclinedFirstChunkThrowsNotConnected)
{
    // With no grants the very first request fails, and that one is made by the constructor.
    Stingy_Monitor* monitor = new Stingy_Monitor(0);
    try
    {
        mem_chunk_stream stream(chunk);
        ADD_FAILURE() << "no exception";
    }
    catch (const Socket_Error& e)
    {
        EXPECT_EQ(ENOTCONN, e.code());
        // Compares only the first 34 characters, the length of this text; more may follow. The 16
        // in it is the chunk size above.
        EXPECT_EQ(0, std::strncmp("Declined to allocate mem_chunk(16)", e.message(), 34)) << e.message();
    }
    monitor->release();
}

TEST(Mem_Chunk_StreamDeathTest, NeedsTheMonitor)
{
    // A monitor left over from an earlier test would let the constructor succeed, so its absence
    // is checked first.
    ASSERT_EQ(nullptr, t_mem_chunk_monitor::instance());
    // The statement runs in a child process, and the text must appear in what that child prints to
    // stderr as it dies.
    EXPECT_DEATH(mem_chunk_stream stream(chunk), "instance_");
}

} // namespace
