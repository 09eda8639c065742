// Golden wire forms of the XDR integer and bool primitives, both directions.
#include <gtest/gtest.h>

#include "xdr_test_bytes.h"
#include "xrpc/xrpc_memory_stream_input.h"
#include "xrpc/xrpc_memory_stream_output.h"

namespace {

// The member pointer names the operation and the stream's coder decides the direction, so
// encode_one and decode_one can share one op. Sixteen bytes are ample, as the largest primitive
// takes 8.
template <class T>
Bytes encode_one(void (XDR_Stream::*op)(T*), T value)
{
    Bytes buffer(16);
    XRPC_Memory_Stream_Output out(buffer.data(), buffer.data() + buffer.size());
    (out.output_coder()->*op)(&value);
    buffer.resize(out.used());
    return buffer;
}

// Input must hold exactly one value: leftover bytes fail the check on used().
template <class T>
T decode_one(void (XDR_Stream::*op)(T*), const Bytes& bytes)
{
    T value{};
    XRPC_Memory_Stream_Input in(bytes.data(), bytes.data() + bytes.size());
    (in.input_coder()->*op)(&value);
    EXPECT_EQ(in.used(), bytes.size());
    return value;
}

// The value encodes to the golden bytes and the golden bytes decode back to it.
template <class T>
void expect_golden(void (XDR_Stream::*op)(T*), T value, const char* golden)
{
    SCOPED_TRACE(golden);
    EXPECT_EQ(encode_one(op, value), hex(golden));
    EXPECT_EQ(decode_one(op, hex(golden)), value);
}

TEST(XDR_Primitives, SignedTypesAreSignExtendedToOneUnit)
{
    // T is spelled out because the literal is an int and would conflict with the ESL_INT8 deduced
    // from the member pointer.
    expect_golden<ESL_INT8>(&XDR_Stream::XDR_char, -1, "FFFFFFFF");
    expect_golden<ESL_INT8>(&XDR_Stream::XDR_char, 0x41, "00000041");
    expect_golden<ESL_INT16>(&XDR_Stream::XDR_short, -2, "FFFFFFFE");
    expect_golden<ESL_INT16>(&XDR_Stream::XDR_short, 0x1234, "00001234");
    // Written as a subtraction because 2147483648 does not fit in an int, so negating it would not
    // give an int constant.
    expect_golden<ESL_INT32>(&XDR_Stream::XDR_int32, -2147483647 - 1, "80000000");
    expect_golden<ESL_INT32>(&XDR_Stream::XDR_int32, 0x01020304, "01020304");
}

TEST(XDR_Primitives, UnsignedTypesAreZeroExtendedToOneUnit)
{
    expect_golden<ESL_UINT8>(&XDR_Stream::XDR_u_char, 0xFF, "000000FF");
    expect_golden<ESL_UINT16>(&XDR_Stream::XDR_u_short, 0xFFFF, "0000FFFF");
    expect_golden<ESL_UINT32>(&XDR_Stream::XDR_u_int32, 0xFEDCBA98u, "FEDCBA98");
}

TEST(XDR_Primitives, HypersAreTwoUnitsHighFirst)
{
    expect_golden<ESL_UINT64>(&XDR_Stream::XDR_u_hyper, 0x0102030405060708ull, "01020304 05060708");
    expect_golden<ESL_INT64>(&XDR_Stream::XDR_hyper, -2, "FFFFFFFF FFFFFFFE");
    // Different high and low units reveal a swapped order: 1 x 2^32 + 2, not 2 x 2^32 + 1.
    EXPECT_EQ(decode_one(&XDR_Stream::XDR_hyper, hex("00000001 00000002")), (ESL_INT64(1) << 32) + 2);
}

TEST(XDR_Primitives, BoolIsOneOrZeroAndAnyNonZeroDecodesTrue)
{
    expect_golden(&XDR_Stream::XDR_bool, true, "00000001");
    expect_golden(&XDR_Stream::XDR_bool, false, "00000000");
    EXPECT_TRUE(decode_one(&XDR_Stream::XDR_bool, hex("00000007")));
    // Only the top bit is set, so a decoder that looked at the low byte alone would return false.
    EXPECT_TRUE(decode_one(&XDR_Stream::XDR_bool, hex("80000000")));
}

// Excess high bits are dropped without an error: 00012345 becomes 0x2345, and 000001FF keeps FF,
// which is -1 as a signed char.
TEST(XDR_Primitives, DecoderKeepsOnlyTheLowBitsOfNarrowTypes)
{
    EXPECT_EQ(decode_one(&XDR_Stream::XDR_short, hex("00012345")), 0x2345);
    EXPECT_EQ(decode_one(&XDR_Stream::XDR_u_short, hex("FFFF8001")), 0x8001);
    EXPECT_EQ(decode_one(&XDR_Stream::XDR_char, hex("000001FF")), -1);
    EXPECT_EQ(decode_one(&XDR_Stream::XDR_u_char, hex("12345678")), 0x78);
}

TEST(XDR_Primitives, GeneralCodersCodePlainValues)
{
    ESL_INT32 i = -5;
    EXPECT_EQ(encode(XDR_int32, &i), hex("FFFFFFFB"));
    ESL_UINT32 u = 7;
    EXPECT_EQ(encode(XDR_u_int32, &u), hex("00000007"));
    ESL_INT64 h = 1;
    EXPECT_EQ(encode(XDR_hyper, &h), hex("00000000 00000001"));
    bool b = true;
    EXPECT_EQ(encode(XDR_bool, &b), hex("00000001"));
    // XDR_void must not touch its value, which is null here.
    EXPECT_TRUE(encode(XDR_void, nullptr).empty());
}

} // namespace
