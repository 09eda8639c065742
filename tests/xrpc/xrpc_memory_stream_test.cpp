// The memory streams: big-endian units in a fixed buffer, refusing to read
// or write past it and staying where they were when they refuse.
#include <gtest/gtest.h>

#include "esl/esl_exception.h"
#include "xdr_test_bytes.h"
#include "xrpc/xrpc_memory_stream_input.h"
#include "xrpc/xrpc_memory_stream_output.h"

namespace {

// Each test lays a stream over a short byte vector, sized so that some transfers fit and the next
// one does not. expect_xdr_error runs the refused call and compares the word and where of the
// error. A smaller transfer that still fits then follows, which would fail or give wrong bytes if
// the refusal had moved the position.
TEST(XRPC_Memory_Stream_Input, ReadsUnitsUntilTheDataRunsOut)
{
    const Bytes data = hex("01020304 0506");
    XRPC_Memory_Stream_Input in(data.data(), data.data() + data.size());
    EXPECT_EQ(in.get_int32(), 0x01020304);
    EXPECT_EQ(in.bytes_left_in_record(), 2u);
    expect_xdr_error([&] { in.get_int32(); }, "no_more_data", "XRPC_Memory_Stream::get_int32");
    EXPECT_EQ(in.used(), 4u);

    unsigned char out[3];
    expect_xdr_error([&] { in.get_bytes(out, 3); }, "no_more_data", "XRPC_Memory_Stream::get_bytes");
    in.get_bytes(out, 2);
    EXPECT_EQ(out[1], 0x06);
    EXPECT_EQ(in.bytes_left_in_record(), 0u);
}

TEST(XRPC_Memory_Stream_Input, SkipRecordStartsOverFromTheBeginning)
{
    const Bytes data = hex("FFFFFFFE");
    XRPC_Memory_Stream_Input in(data.data(), data.data() + data.size());
    EXPECT_EQ(in.get_int32(), -2);
    // The whole buffer counts as one record, so skipping goes back to its start and the same -2 is
    // read again.
    in.skip_record();
    EXPECT_EQ(in.used(), 0u);
    EXPECT_EQ(in.get_int32(), -2);
}

TEST(XRPC_Memory_Stream_Output, WritesBigEndianAndRefusesToOverflow)
{
    Bytes buffer(6, 0xEE);
    XRPC_Memory_Stream_Output out(buffer.data(), buffer.data() + buffer.size());
    out.put_int32(0x0A0B0C0D);
    // Four of the six bytes are used. An int needs 4 and "abc" needs 3, so both are refused, while
    // "ab" fills the last two exactly.
    expect_xdr_error([&] { out.put_int32(1); }, "stream overflow", "XRPC_Memory_Stream::put_int32");
    expect_xdr_error([&] { out.put_bytes("abc", 3); }, "stream overflow", "XRPC_Memory_Stream::put_bytes");
    EXPECT_EQ(out.used(), 4u);
    out.put_bytes("ab", 2);
    out.end_of_record();
    EXPECT_EQ(buffer, hex("0A0B0C0D 6162"));
}

TEST(XRPC_Memory_Stream_Output, EncoderErrorsPassThroughTheCoder)
{
    Bytes buffer(8);
    XRPC_Memory_Stream_Output out(buffer.data(), buffer.data() + buffer.size());
    char text[] = "hello";
    char* p = text;
    // The 4-byte length fits into the 8 bytes, but the five characters do not fit into the 4 left,
    // so the error names put_bytes.
    expect_xdr_error([&] { out.output_coder()->XDR_string(&p, 100); }, "stream overflow",
                     "XRPC_Memory_Stream::put_bytes");
}

} // namespace
