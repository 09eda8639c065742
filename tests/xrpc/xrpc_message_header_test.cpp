// The RPC header on the wire, call id packing and the value names.
#include <gtest/gtest.h>

#include "esl/esl_exception.h"
#include "xdr_test_bytes.h"
#include "xrpc/xrpc_message_header.h"

namespace {

// Checks the header coder against literal wire bytes in both directions, then the helpers that
// pack, unpack and name header values. Each table entry pairs a header with its hex form, and the
// message type decides which fields appear there. Type 0 carries the call id, type 1 the status,
// and types 2 and 3 the call id and the hash.
struct Header_Case
{
    xrpc_header header;
    const char* wire;
};

TEST(XRPC_Message_Header, CodesTheFieldsThatTheMessageTypeSelects)
{
    const Header_Case cases[] = {
        {{1, 0, 0x03030001, 0, 0, 0}, "00000001 00000000 03030001"},
        {{7, 1, 0, 0, 0, 4}, "00000007 00000001 00000004"},
        {{0xFFFFFFFF, 2, 0x5B010002, 0x9AA63D1A, 0, 0}, "FFFFFFFF 00000002 5B010002 9AA63D1A"},
        // The timestamp is the dispatcher's reader's business.
        {{3, 3, 0x5C010104, 0x22114866, 0, 0}, "00000003 00000003 5C010104 22114866"},
    };
    for (const Header_Case& c : cases)
    {
        SCOPED_TRACE(c.wire);
        xrpc_header header = c.header;
        EXPECT_EQ(encode(XDR_xrpc_header, &header), hex(c.wire));
        xrpc_header decoded{};
        EXPECT_EQ(decode(hex(c.wire), XDR_xrpc_header, &decoded), hex(c.wire).size());
        // Encoding the decoded header again compares just the fields that its type selects.
        EXPECT_EQ(encode(XDR_xrpc_header, &decoded), hex(c.wire));
    }
}

TEST(XRPC_Message_Header, AnUnknownMessageTypeIsAnInvalidUnion)
{
    xrpc_header header{};
    try
    {
        // Type 4 is the first value past the known ones. The third unit is there so that missing
        // data cannot be the cause of the error.
        decode(hex("00000001 00000004 00000000"), XDR_xrpc_header, &header);
        FAIL() << "no exception";
    }
    catch (const XRPC_XDR_Error& e)
    {
        EXPECT_STREQ(e.message(), "invalid_union");
        EXPECT_STREQ(e.where(), "xrpc_header");
    }
    header.msg_type = -1;
    EXPECT_THROW(encode(XDR_xrpc_header, &header), XRPC_XDR_Error);
}

TEST(XRPC_Message_Header, CallIdsPackModuleInterfaceFlagsAndMember)
{
    // One byte for each part, module highest: 3, 3, flag 1 and member 3 give 0x03030103.
    EXPECT_EQ(xrpc_call_id(3, 3, XRPC_CALL_ONE_WAY, 3), 0x03030103u);
    EXPECT_EQ(xrpc_call_id(0xFA, 1, 0, 2), 0xFA010002u);
    constexpr ESL_UINT32 id = 0x5C010104;
    EXPECT_EQ(xrpc_call_module(id), 0x5C);
    EXPECT_EQ(xrpc_call_interface(id), 1);
    EXPECT_EQ(xrpc_call_flags(id), 1u);
    EXPECT_EQ(xrpc_call_member(id), 4);
    EXPECT_TRUE(xrpc_call_is_one_way(id));
    EXPECT_FALSE(xrpc_call_is_one_way(0x5B010002));
}

TEST(XRPC_Message_Header, ValueNames)
{
    const char* types[] = {"REQUEST", "REPLY", "REQUEST_WITH_HASH", "REQUEST_WITH_TS"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(NAME_msg_type(i), types[i]);
    // Values on either side of the known range get a placeholder name, so the function can be
    // called with an unchecked number from the wire.
    EXPECT_STREQ(NAME_msg_type(4), "<Unknown:msg_type>");
    EXPECT_STREQ(NAME_msg_type(-1), "<Unknown:msg_type>");

    const char* statuses[] = {"SUCCESS",        "INVALID_MODULE", "INVALID_INTERFACE",
                              "INVALID_MEMBER", "INVALID_HASH",   "GARBAGE_ARG"};
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(NAME_reply_status(i), statuses[i]);
    EXPECT_STREQ(NAME_reply_status(6), "<Unknown:reply_status>");
}

} // namespace
