// The asynchronous stream over a scripted transport: collecting fragments
// from short reads, refusing bad markers, decoding within the record,
// writing the reply as one fragment, and giving memory back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "esl/esl_exception.h"
#include "fakes/counting_allocator.h"
#include "fakes/scripted_async_io.h"
#include "rpc_test_records.h"
#include "esl/esl_os.h"
#include "xrpc/xdr_stream_free.h"
#include "xrpc/xrpc_async_stream.h"

namespace {

// Each value becomes one big-endian word, the same form in which the stream reads and writes
// integers.
Bytes units(std::initializer_list<ESL_UINT32> values)
{
    Bytes bytes;
    for (ESL_UINT32 v : values)
    {
        unsigned char unit[4];
        xdr_store_be32(unit, v);
        bytes.insert(bytes.end(), unit, unit + 4);
    }
    return bytes;
}

// 13 is odd, so the values repeat only after 256 bytes, and data that was lost, shifted or swapped
// between chunks shows up in a comparison.
Bytes pattern(size_t n)
{
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(i * 13 + 5);
    return bytes;
}

// The stream starts with one 2000-byte chunk, a size the tests rely on when they pick lengths that
// do or do not spill into a second one.
class XRPC_Async_Stream_Test : public ::testing::Test
{
protected:
    XRPC_Async_Stream_Test() : stream_(&io_, &allocator_) { stream_.alloc_chunk(2000); }

    // Reads integers and stores them again as big-endian bytes, so that the result compares
    // directly with units().
    Bytes decode_units(size_t n)
    {
        Bytes bytes;
        for (size_t i = 0; i < n; ++i)
        {
            unsigned char unit[4];
            xdr_store_be32(unit, static_cast<ESL_UINT32>(stream_.get_int32()));
            bytes.insert(bytes.end(), unit, unit + 4);
        }
        return bytes;
    }

    // Takes one whole request in and switches to writing a reply of body.
    void answer(const Bytes& body)
    {
        io_.add_input(as_last_fragment(units({1})));
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(stream_.receive(), 0);
        // The request's one unit is never decoded: switching to output is allowed with data still
        // unread.
        stream_.switch_output();
        stream_.put_bytes(body.data(), body.size());
        stream_.end_of_record();
        ASSERT_TRUE(stream_.is_writing());
    }

    // Members are destroyed in reverse order, so the stream goes first, while the transport and
    // allocator it points to still exist.
    Scripted_Async_IO io_;
    Counting_Allocator allocator_;
    XRPC_Async_Stream stream_;
};

TEST_F(XRPC_Async_Stream_Test, ARecordInTwoFragmentsIsReadyOnlyAfterTheSecond)
{
    io_.add_input(fragment(8, units({1, 2})));
    // The first marker lacks the top bit, so more must follow: the 4 is the size of the next
    // marker, which has not arrived.
    EXPECT_EQ(stream_.receive(), 4);
    EXPECT_EQ(stream_.state(), XRPC_Async_Stream::S_READING_HEADER);

    io_.add_input(fragment(0x80000000u | 12, units({3, 4, 5})));
    EXPECT_EQ(stream_.receive(), 0);
    EXPECT_EQ(stream_.state(), XRPC_Async_Stream::S_DECODING);
    // 8 and 12 data bytes; the two markers are not counted.
    EXPECT_EQ(stream_.bytes_left_in_record(), 20u);
    EXPECT_EQ(decode_units(5), units({1, 2, 3, 4, 5}));
}

TEST_F(XRPC_Async_Stream_Test, OneByteReadsReportWhatIsStillMissing)
{
    Scripted_Async_IO io(as_last_fragment(units({7, 8})), 1);
    XRPC_Async_Stream stream(&io, &allocator_);
    std::vector<ssize_t> results;
    for (ssize_t r = 1; r > 0;)
        results.push_back(r = stream.receive());
    // Twelve bytes arrive in eleven calls. The fourth call completes the marker and goes straight
    // on to the first data byte, so it reports 7 missing, not 8.
    EXPECT_EQ(results, (std::vector<ssize_t>{3, 2, 1, 7, 6, 5, 4, 3, 2, 1, 0}));
}

TEST_F(XRPC_Async_Stream_Test, MarkersAnnouncingIllegalSizesAreRefused)
{
    struct Marker_Case
    {
        ESL_UINT32 marker;
        ssize_t result;
    };
    // Accepted sizes come back as the bytes still wanted, since no data follows.
    const Marker_Case cases[] = {
        {0x80000000u | 1048576, 1048576}, {1048576, 1048576},     {0x80000000u | 1048580, -EINVAL},
        {0x80000006u, -EINVAL},           {0x80000000u, -EINVAL}, {0x00000002u, -EINVAL},
    };
    for (const Marker_Case& c : cases)
    {
        SCOPED_TRACE(c.marker);
        Scripted_Async_IO io(units({c.marker}));
        XRPC_Async_Stream stream(&io, &allocator_);
        EXPECT_EQ(stream.receive(), c.result);
    }
}

TEST_F(XRPC_Async_Stream_Test, TransportResultsReachTheCaller)
{
    struct Transport_Case
    {
        ssize_t end_of_input;
        ssize_t result;
    };
    // A read of 0 means the peer has closed, and becomes -ENOTCONN because 0 from receive() means
    // a complete record. -EAGAIN and -EINTR are not failures: the caller is told that the 4 marker
    // bytes are still wanted.
    const Transport_Case cases[] = {{0, -ENOTCONN}, {-ECONNRESET, -ECONNRESET}, {-EAGAIN, 4}, {-EINTR, 4}};
    for (const Transport_Case& c : cases)
    {
        SCOPED_TRACE(c.end_of_input);
        Scripted_Async_IO io;
        io.set_end_of_input(c.end_of_input);
        XRPC_Async_Stream stream(&io, &allocator_);
        EXPECT_EQ(stream.receive(), c.result);
    }
}

TEST_F(XRPC_Async_Stream_Test, DecodingStopsAtTheEndOfTheRecord)
{
    io_.add_input(as_last_fragment(units({1, 2})));
    ASSERT_EQ(stream_.receive(), 0);
    unsigned char six[6];
    // Six of the 8 bytes are taken, so 2 are left: too few for an integer, and too few for the 3
    // bytes asked for at the end.
    stream_.get_bytes(six, sizeof six);
    try
    {
        stream_.get_int32();
        FAIL() << "no exception";
    }
    catch (const XRPC_XDR_Error& e)
    {
        EXPECT_STREQ(e.message(), "no_more_data");
        EXPECT_STREQ(e.where(), "XRPC_Async_Stream::get_int32");
    }
    EXPECT_THROW(stream_.get_bytes(six, 3), XRPC_XDR_Error);
}

TEST_F(XRPC_Async_Stream_Test, ALengthBeyondTheRecordIsRefusedBeforeAllocating)
{
    // A text that claims 2 GiB inside an 8-byte record.
    io_.add_input(as_last_fragment(units({0x7FFFFFF0, 0})));
    ASSERT_EQ(stream_.receive(), 0);
    char* text = nullptr;
    try
    {
        // The maximum given here refuses nothing, so only the bytes left in the record can stop
        // the length.
        stream_.input_coder()->XDR_string(&text, 0xFFFFFFFF);
        FAIL() << "no exception";
    }
    catch (const XRPC_XDR_Error& e)
    {
        EXPECT_STREQ(e.message(), "no_more_data");
    }
    EXPECT_EQ(text, nullptr);
}

TEST_F(XRPC_Async_Stream_Test, RecordsSpanningChunksDecodeWhole)
{
    // 3000 data bytes land in the 2000-byte first chunk and a second one.
    const Bytes data = pattern(2996);
    ESL_UINT32 length = static_cast<ESL_UINT32>(data.size());
    // The length word travels in a fragment of its own and reads return at most 700 bytes, so
    // fragment, read and chunk edges all fall in different places.
    Scripted_Async_IO io(concat({fragment(4, units({length})), as_last_fragment(data)}), 700);
    XRPC_Async_Stream stream(&io, &allocator_);
    stream.alloc_chunk(2000);
    ssize_t r;
    while ((r = stream.receive()) > 0)
    {}
    ASSERT_EQ(r, 0);
    char* bytes = nullptr;
    ESL_UINT32 decoded_length = 0;
    stream.input_coder()->XDR_bytes(&bytes, &decoded_length, 0xFFFFFFFF);
    EXPECT_EQ(Bytes(bytes, bytes + decoded_length), data);
    // The decoded block belongs to the caller and does not come from the stream's allocator.
    ESL_OS::free(bytes);
}

TEST_F(XRPC_Async_Stream_Test, AReplyGoesOutAsOneFragmentThroughShortWrites)
{
    const Bytes body = pattern(3000);
    answer(body);
    io_.set_max_write(1000);
    EXPECT_EQ(stream_.send(), 1000);
    io_.block_writes(1);
    // A blocked write is not an error: send() stays positive, and the caller simply calls it again
    // later.
    EXPECT_GT(stream_.send(), 0);
    EXPECT_EQ(stream_.send(), 1000);
    EXPECT_EQ(stream_.send(), 0);
    // Once send() returns 0 the stream is ready for the next request, with no call to reset().
    EXPECT_EQ(stream_.state(), XRPC_Async_Stream::S_READING_HEADER);
    // The marker counts the 3000 body bytes but not its own four.
    EXPECT_EQ(io_.output(), fragment(0x80000000u | 3000, body));
    // Only the first chunk stays for the next request.
    EXPECT_EQ(allocator_.blocks_out(), 1u);
}

TEST_F(XRPC_Async_Stream_Test, RawBytesThatAreNotWholeUnitsStillFillEachChunk)
{
    io_.add_input(as_last_fragment(units({1})));
    ASSERT_EQ(stream_.receive(), 0);
    stream_.switch_output();
    const Bytes odd = pattern(1995);
    stream_.put_bytes(odd.data(), odd.size());
    // 1995 is not a multiple of four, so this integer starts off a unit boundary close to the end
    // of the 2000-byte chunk. put_bytes adds no padding, which makes the fragment 1995 + 4 = 1999
    // bytes.
    stream_.put_int32(0x01020304);
    stream_.end_of_record();
    while (stream_.send() > 0)
    {}
    EXPECT_EQ(io_.output(), fragment(0x80000000u | 1999, concat({odd, units({0x01020304})})));
}

TEST_F(XRPC_Async_Stream_Test, WriteFailuresReachTheCaller)
{
    for (ssize_t failure : {ssize_t(0), ssize_t(-EPIPE)})
    {
        Scripted_Async_IO io(as_last_fragment(units({1})));
        XRPC_Async_Stream stream(&io, &allocator_);
        ASSERT_EQ(stream.receive(), 0);
        stream.switch_output();
        stream.put_int32(1);
        stream.end_of_record();
        io.set_write_result(failure);
        // A write of 0 bytes is turned into -ENOTCONN, since a plain 0 would tell the caller that
        // the whole reply had gone out.
        EXPECT_EQ(stream.send(), failure == 0 ? -ENOTCONN : -EPIPE);
    }
}

TEST_F(XRPC_Async_Stream_Test, SteadySmallCallsAllocateNothing)
{
    // The first call warms the stream up; the count is taken after it, so that only the repeated
    // calls are measured.
    answer(units({1, 2, 3}));
    while (stream_.send() > 0)
    {}
    const size_t allocations = allocator_.allocations();
    for (int i = 0; i < 3; ++i)
    {
        answer(units({4, 5}));
        while (stream_.send() > 0)
        {}
    }
    EXPECT_EQ(allocator_.allocations(), allocations);
}

TEST_F(XRPC_Async_Stream_Test, AOneWayRequestIsDroppedByReset)
{
    // The second record is already waiting behind the first, so a reset that discarded too much
    // input would lose it.
    io_.add_input(concat({as_last_fragment(pattern(2400)), as_last_fragment(units({9}))}));
    ASSERT_EQ(stream_.receive(), 0);
    // 2400 bytes do not fit the first chunk, hence two blocks. The reset returns the second and
    // keeps the first.
    EXPECT_EQ(allocator_.blocks_out(), 2u);
    stream_.reset();
    EXPECT_EQ(allocator_.blocks_out(), 1u);
    ASSERT_EQ(stream_.receive(), 0);
    EXPECT_EQ(decode_units(1), units({9}));
}

TEST_F(XRPC_Async_Stream_Test, ARefusedChunkIsAnOutOfMemoryError)
{
    // The cap leaves 1000 bytes beyond the chunk already held, too little for the rest of a
    // 4000-byte record.
    allocator_.set_cap(allocator_.bytes_out() + 1000);
    io_.add_input(as_last_fragment(pattern(4000)));
    EXPECT_THROW(stream_.receive(), XRPC_Out_Of_Memory);
}

TEST_F(XRPC_Async_Stream_Test, CallsInTheWrongStateAreFatal)
{
    // EXPECT_DEATH runs its statement in a child process, so stream_ is still unused here and can
    // take in a request below. The expected text is a regular expression, which is why the ||
    // further down is escaped.
    EXPECT_DEATH(stream_.send(), "state_ == S_WRITING");
    EXPECT_DEATH(stream_.get_int32(), "state_ == S_DECODING");
    EXPECT_DEATH(stream_.put_int32(1), "state_ == S_ENCODING");
    io_.add_input(as_last_fragment(units({1})));
    ASSERT_EQ(stream_.receive(), 0);
    EXPECT_DEATH(stream_.receive(), "state_ == S_READING_HEADER \\|\\| state_ == S_READING");
}

// Finds a text in the blocks still out and in each block as it comes back.
class Scanning_Allocator : public Counting_Allocator
{
public:
    explicit Scanning_Allocator(std::string text) : text_(std::move(text)) {}

    // A refused allocation is not recorded, so the later scan never reads from a null block.
    void* allocate(size_t size) override
    {
        void* block = Counting_Allocator::allocate(size);
        if (block)
            blocks_[block] = size;
        return block;
    }
    void deallocate(void* chunk, size_t size) override
    {
        // The scan has to come before the block is handed back, after which its bytes may no
        // longer be read. The |= keeps an earlier hit when later blocks hold nothing.
        freed_held_text |= holds_text(chunk, size);
        blocks_.erase(chunk);
        Counting_Allocator::deallocate(chunk, size);
    }
    bool blocks_out_hold_text() const
    {
        return std::any_of(blocks_.begin(), blocks_.end(),
                           [this](const auto& block) { return holds_text(block.first, block.second); });
    }

    bool freed_held_text = false;

private:
    // Searches the whole block, not just the part in use, so old data behind a shorter message is
    // found too. A text split across two blocks is not.
    bool holds_text(const void* block, size_t size) const
    {
        const char* bytes = static_cast<const char*>(block);
        return std::search(bytes, bytes + size, text_.begin(), text_.end()) != bytes + size;
    }

    std::string text_;
    std::map<void*, size_t> blocks_;
};

// A skeleton marks the stream once it knows the call carries a secret: the
// request and the reply must then be gone from the chunk kept for the next
// request and from the one given back; an ordinary stream keeps them.
TEST(XRPC_Async_Stream_Secrets, ASensitiveStreamWipesItsChunksOnceTheReplyIsOut)
{
    // Eight characters: whole units, as a request fragment must be, and the length used to place
    // the copy at the reply's end.
    const std::string secret = "hunter2-";
    // The ordinary stream is the control: it proves that the scan does find the text when nothing
    // is wiped.
    for (const bool sensitive : {true, false})
    {
        SCOPED_TRACE(sensitive);
        Scanning_Allocator allocator(secret);
        Scripted_Async_IO io;
        {
            XRPC_Async_Stream stream(&io, &allocator);
            stream.alloc_chunk(XRPC_Async_Stream::reply_chunk);
            const Bytes request(secret.begin(), secret.end());
            io.add_input(as_last_fragment(request));
            ASSERT_EQ(stream.receive(), 0);
            if (sensitive)
                stream.mark_sensitive();
            Bytes decoded(request.size());
            stream.get_bytes(decoded.data(), decoded.size());
            EXPECT_EQ(decoded, request);

            // Longer than one reply chunk, with the secret at both ends.
            Bytes reply = pattern(3 * XRPC_Async_Stream::reply_chunk / 2);
            std::copy(secret.begin(), secret.end(), reply.begin());
            std::copy(secret.begin(), secret.end(), reply.end() - 8);
            stream.switch_output();
            stream.put_bytes(reply.data(), reply.size());
            stream.end_of_record();
            ASSERT_EQ(stream.send(), 0);

            // Checked while the stream is alive, because its kept chunk is the block still out.
            EXPECT_EQ(allocator.blocks_out(), 1u);
            EXPECT_EQ(allocator.blocks_out_hold_text(), !sensitive) << "the chunk kept for the next request";
            EXPECT_EQ(allocator.freed_held_text, !sensitive) << "the reply's end in the chunk given back";
        }
    }
}

TEST(XRPC_Async_Stream, StateNames)
{
    EXPECT_STREQ(XRPC_Async_Stream::state_name(0), "S_READING_HEADER");
    EXPECT_STREQ(XRPC_Async_Stream::state_name(4), "S_WRITING");
    // 5 is the first number past the last state, and gets a fixed name.
    EXPECT_STREQ(XRPC_Async_Stream::state_name(5), "UNKNOWN");
}

} // namespace
