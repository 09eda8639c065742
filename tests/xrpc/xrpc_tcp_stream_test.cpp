// The record-marked stream over a scripted socket: how records are cut into
// fragments on the way out, and how fragments, short reads and record ends
// are handled on the way in.
#include <gtest/gtest.h>

#include "esl/esl_exception.h"
#include "fakes/scripted_tcp_socket.h"
#include "xdr_test_bytes.h"
#include "xrpc/xrpc_tcp_stream.h"

namespace {

// The multiplier 7 is odd, so the values repeat only after 256 bytes. A fragment of 4092 bytes is
// no multiple of that: byte 0 is 1 while byte 4092 is 229, so a lost or repeated fragment shows up
// when the data is compared.
Bytes pattern(size_t n)
{
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    return bytes;
}

// What one record of n data bytes looks like on the socket, write by write.
std::vector<Bytes> send_record(size_t n)
{
    Scripted_TCP_Socket socket;
    XRPC_TCP_Stream stream(&socket);
    const Bytes data = pattern(n);
    stream.put_bytes(data.data(), data.size());
    stream.end_of_record();
    return socket.writes();
}

struct Fragment_Case
{
    size_t record_size;
    std::vector<ESL_UINT32> markers;
};

// The top bit of a marker flags the last fragment and the other 31 bits hold its data length. A
// record of 10000 bytes gives 4092 + 4092 + 1816, and 1816 is 0x718. A record of 8184 bytes fills
// two fragments exactly, so the second must carry the flag itself, with no empty fragment after
// it.
TEST(XRPC_TCP_Stream_Output, RecordsAreCutInto4092ByteFragmentsOnlyTheLastMarked)
{
    const Fragment_Case cases[] = {
        {1, {0x80000001}},
        {4092, {0x80000FFC}},
        {4093, {0x00000FFC, 0x80000001}},
        {10000, {0x00000FFC, 0x00000FFC, 0x80000718}},
        {8184, {0x00000FFC, 0x80000FFC}},
    };
    for (const Fragment_Case& c : cases)
    {
        SCOPED_TRACE(c.record_size);
        const std::vector<Bytes> writes = send_record(c.record_size);
        // Comparing the number of writes also pins down that a fragment's marker and data leave
        // together in one write.
        ASSERT_EQ(writes.size(), c.markers.size());
        Bytes data;
        for (size_t i = 0; i < writes.size(); ++i)
        {
            ASSERT_GE(writes[i].size(), 4u);
            EXPECT_EQ(xdr_load_be32(writes[i].data()), c.markers[i]);
            EXPECT_EQ(writes[i].size() - 4, c.markers[i] & 0x7FFFFFFF);
            data.insert(data.end(), writes[i].begin() + 4, writes[i].end());
        }
        EXPECT_EQ(data, pattern(c.record_size));
    }
}

// Byte runs may be split across fragments, but an integer is kept whole. After 4090 bytes only 2
// of the 4092 are free, so the 4-byte integer moves to a second fragment and the first goes out 2
// bytes short.
TEST(XRPC_TCP_Stream_Output, AUnitThatDoesNotFitClosesTheFragmentEarly)
{
    Scripted_TCP_Socket socket;
    XRPC_TCP_Stream stream(&socket);
    const Bytes data = pattern(4090);
    stream.put_bytes(data.data(), data.size());
    stream.put_int32(0x11223344);
    stream.end_of_record();
    ASSERT_EQ(socket.writes().size(), 2u);
    EXPECT_EQ(socket.writes()[0].size(), 4 + 4090u);
    EXPECT_EQ(socket.writes()[1], hex("80000004 11223344"));
}

TEST(XRPC_TCP_Stream_Output, AFailedRecordLeavesNothingInFrontOfTheNext)
{
    Scripted_TCP_Socket socket;
    XRPC_TCP_Stream stream(&socket);
    stream.put_int32(1);
    // The 1 is still buffered here, so dropping it must leave the next record with the 2 alone.
    stream.drop_unsent_output();
    stream.put_int32(2);
    stream.end_of_record();
    EXPECT_EQ(socket.writes().back(), hex("80000004 00000002"));

    // The failed send must also empty the buffer. If the 3 stayed behind, the next record would be
    // 8 bytes long and start with it.
    socket.fail_writes(true);
    stream.put_int32(3);
    EXPECT_THROW(stream.end_of_record(), XRPC_Communication_Error);
    socket.fail_writes(false);
    stream.put_int32(4);
    stream.end_of_record();
    EXPECT_EQ(socket.writes().back(), hex("80000004 00000004"));
}

TEST(XRPC_TCP_Stream_OutputDeathTest, ARecordWithoutDataIsFatal)
{
    Scripted_TCP_Socket socket;
    XRPC_TCP_Stream stream(&socket);
    // The pattern is a regular expression, hence the escaped parentheses. The asserted condition
    // wants more than the four bytes of the marker in the buffer, so ending a record with no data
    // aborts the process.
    EXPECT_DEATH(stream.end_of_record(), "out_current_ - out_ > \\(int\\)sizeof\\(xrpc_int32_t\\)");
}

// Reads three units of one record through the stream.
std::vector<ESL_INT32> read_units(Scripted_TCP_Socket& socket, int n)
{
    XRPC_TCP_Stream stream(&socket);
    stream.skip_record();
    std::vector<ESL_INT32> units;
    for (int i = 0; i < n; ++i)
        units.push_back(stream.get_int32());
    return units;
}

TEST(XRPC_TCP_Stream_Input, FragmentsAndShortReadsDecodeLikeOneFragment)
{
    const Bytes data = hex("00000001 00000002 00000003");
    const Bytes whole = fragment(0x8000000C, data);
    // A unit spanning the first two fragments, and an empty fragment between.
    const Bytes split = concat({fragment(3, hex("000000")), fragment(1, hex("01")), fragment(0, {}),
                                fragment(0x80000008, hex("00000002 00000003"))});
    const std::vector<ESL_INT32> expected = {1, 2, 3};
    // With one byte per read even a 4-byte marker takes four reads, and 5 makes the reads fall out
    // of step with the 4-byte units.
    for (size_t max_read : {SIZE_MAX, size_t(1), size_t(5)})
    {
        SCOPED_TRACE(max_read);
        Scripted_TCP_Socket one(whole, max_read);
        EXPECT_EQ(read_units(one, 3), expected);
        Scripted_TCP_Socket many(split, max_read);
        EXPECT_EQ(read_units(many, 3), expected);
    }
}

// A reader over a tunnel channel gives window back by what each read took:
// a large fragment must not be read 4 KiB at a time.
TEST(XRPC_TCP_Stream_Input, AFragmentIsReadInStepsOfWhatTheSocketHoldsUpTo32KiB)
{
    const Bytes data = pattern(70000);
    struct Case
    {
        size_t max_read;
        size_t reads; // the marker's, then the data's
    };
    // The 70000 bytes come as 32768 + 32768 + 4464 when the socket gives all it is asked for, as
    // three reads of 20000 and one of 10000, or as 17 reads of 4096 and one of 368.
    for (const Case& c : {Case{SIZE_MAX, 1 + 3}, Case{20000, 1 + 4}, Case{4096, 1 + 18}})
    {
        SCOPED_TRACE(c.max_read);
        Scripted_TCP_Socket socket(fragment(0x80000000u | 70000u, data), c.max_read);
        XRPC_TCP_Stream stream(&socket);
        Bytes received(data.size());
        stream.get_bytes(received.data(), received.size());
        EXPECT_TRUE(received == data);
        EXPECT_EQ(socket.reads(), c.reads);
    }
}

TEST(XRPC_TCP_Stream_Input, BytesSpanFragmentsAndRefills)
{
    const Bytes data = pattern(10000);
    Scripted_TCP_Socket sender;
    XRPC_TCP_Stream out(&sender);
    out.put_bytes(data.data(), data.size());
    out.end_of_record();

    // The three fragments are 10012 bytes with their markers, so reads of at most 1000 bytes end
    // at places unrelated to the fragment borders.
    Scripted_TCP_Socket receiver(concat(sender.writes()), 1000);
    XRPC_TCP_Stream in(&receiver);
    Bytes received(data.size());
    in.get_bytes(received.data(), received.size());
    EXPECT_EQ(received, data);
}

TEST(XRPC_TCP_Stream_Input, ReadingStopsAtTheEndOfTheRecord)
{
    Scripted_TCP_Socket socket(concat({fragment(0x80000004, hex("00000001")), fragment(0x80000004, hex("00000002"))}));
    XRPC_TCP_Stream stream(&socket);
    EXPECT_EQ(stream.get_int32(), 1);
    try
    {
        stream.get_int32();
        ADD_FAILURE() << "read into the next record";
    }
    catch (const XRPC_XDR_Error& e)
    {
        EXPECT_STREQ(e.message(), "no_more_data");
        EXPECT_STREQ(e.where(), "XRPC_TCP_Stream::get_int32");
    }
    // The failed read does not move the stream on to the next record; skip_record does that, and
    // the 2 is still there to be read.
    stream.skip_record();
    EXPECT_EQ(stream.get_int32(), 2);
}

TEST(XRPC_TCP_Stream_Input, SkipRecordDropsTheUnreadTail)
{
    // 20 bytes in two fragments, of which the decoder reads 12.
    const Bytes first = concat({fragment(8, pattern(8)), fragment(0x8000000C, pattern(12))});
    Scripted_TCP_Socket socket(concat({first, fragment(0x80000004, hex("0000002A"))}), 3);
    XRPC_TCP_Stream stream(&socket);
    unsigned char head[12];
    // These 12 bytes take the whole first fragment and 4 bytes of the second, which leaves 8 for
    // skip_record to drop.
    stream.get_bytes(head, sizeof head);
    stream.skip_record();
    EXPECT_EQ(stream.get_int32(), 42);
    EXPECT_EQ(socket.unread(), 0u);
}

TEST(XRPC_TCP_Stream_Input, SkipRecordAtARecordBoundaryReadsNothing)
{
    Scripted_TCP_Socket socket(fragment(0x80000004, hex("00000007")));
    XRPC_TCP_Stream stream(&socket);
    stream.skip_record();
    // On a fresh stream there is no record to finish. A read here could block on a real socket
    // whose peer has sent nothing yet.
    EXPECT_EQ(socket.reads(), 0u);
    EXPECT_EQ(stream.get_int32(), 7);
    stream.skip_record();
    EXPECT_EQ(socket.unread(), 0u);
}

TEST(XRPC_TCP_Stream_Input, SocketFailuresPassThrough)
{
    // The input ends after three of the marker's four bytes, and the socket's own exception must
    // come through instead of an XDR error.
    Scripted_TCP_Socket socket(hex("800000"));
    XRPC_TCP_Stream stream(&socket);
    EXPECT_THROW(stream.get_int32(), XRPC_Communication_Error);
}

TEST(XRPC_TCP_Stream_Input, HostileLengthsAreRefusedBeforeAllocating)
{
    char* text = nullptr;
    // Inside the last fragment the record's end is known exactly.
    Scripted_TCP_Socket last(fragment(0x80000008, hex("000003E8 41414141")));
    XRPC_TCP_Stream in_last(&last);
    try
    {
        XDR_wrapstring(in_last.input_coder(), &text);
        ADD_FAILURE() << "decoded";
    }
    catch (const XRPC_XDR_Error& e)
    {
        EXPECT_STREQ(e.message(), "no_more_data");
    }
    EXPECT_EQ(text, nullptr);

    // A length read before the last fragment: the record is read whole
    // first, so its end is known exactly there too.
    Scripted_TCP_Socket first(
        concat({fragment(0x00000008, hex("7FFFFFF0 41414141")), fragment(0x80000004, hex("42424242"))}));
    // Here 8 bytes follow the length, 4 in each fragment, against the 0x7FFFFFF0 it claims. The
    // pointer staying null shows that no string was handed out.
    XRPC_TCP_Stream in_first(&first);
    try
    {
        XDR_wrapstring(in_first.input_coder(), &text);
        ADD_FAILURE() << "decoded";
    }
    catch (const XRPC_XDR_Error& e)
    {
        EXPECT_STREQ(e.message(), "no_more_data");
    }
    EXPECT_EQ(text, nullptr);
}

TEST(XRPC_TCP_Stream_Input, ARecordAboveTheBlockLimitIsRefusedBeforeItsBytesCome)
{
    // Two fragments announcing 64 MiB together, with only the first word sent.
    Scripted_TCP_Socket socket(concat({fragment(0x00000004, hex("00000001")), hex("84000000")}));
    XRPC_TCP_Stream stream(&socket);
    try
    {
        stream.get_int32();
        ADD_FAILURE() << "read";
    }
    catch (const XRPC_XDR_Error& e)
    {
        EXPECT_STREQ(e.message(), "invalid_size");
        EXPECT_STREQ(e.where(), "XRPC_TCP_Stream::get_int32");
    }
}

} // namespace
