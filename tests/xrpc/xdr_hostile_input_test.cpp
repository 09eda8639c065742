// Decoding hostile or truncated input: lengths and counts larger than the
// record are refused before anything is allocated, and whatever a failed
// decode did allocate is released by XDR_Free (the leak checker watches).
#include <gtest/gtest.h>

#include "esl/esl_exception.h"
#include "xdr_sample_record.h"
#include "xdr_test_bytes.h"
#include "xrpc/xdr_stream_free.h"

namespace {

void expect_refused(const Bytes& wire, const char* where, const char* error)
{
    SCOPED_TRACE(where);
    Sample_Record decoded{};
    try
    {
        decode(wire, XDR_Sample_Record, &decoded);
        ADD_FAILURE() << "decoded";
    }
    catch (const XRPC_XDR_Error& e)
    {
        EXPECT_STREQ(e.message(), error);
        EXPECT_STREQ(e.where(), where);
    }
    XDR_Free(&decoded, XDR_Sample_Record);
}

// number, flag, title "t", label "", blob of 1 byte, raw, then whatever follows.
Bytes record_head()
{
    return hex("00000001 00000001 00000001 74000000 00000000 00000001 AA000000 78797A00");
}

// Lengths past the record's end are a short read; a count the rest cannot
// carry is a wrong size. Either way nothing is allocated for it.
TEST(XDR_Hostile_Input, HugeLengthsAndCountsAreRefusedBeforeAllocating)
{
    expect_refused(concat({hex("00000001 00000001 00000001 74000000 00000000"), hex("7FFFFFFF 00000000")}),
                   "XDR_StreamInput::XDR_bytes", "no_more_data");
    // One item whose name claims 4 GiB - 1 bytes.
    expect_refused(concat({record_head(), hex("00000001 00000000 00000001 FFFFFFFF 00000000 000000")}),
                   "XDR_StreamInput::XDR_string", "no_more_data");
    // One item whose tag array claims 256 M entries.
    expect_refused(concat({record_head(), hex("00000001 00000000 00000001 00000000 10000000 00000000")}),
                   "XDR_StreamInput::XDR_array", "invalid_size");
}

TEST(XDR_Hostile_Input, StringLengthAboveMaximumIsInvalidSizeFirst)
{
    Sample_Record decoded{};
    try
    {
        decode(hex("00000001 00000001 FFFFFFFF"), XDR_Sample_Record, &decoded);
        ADD_FAILURE() << "decoded";
    }
    catch (const XRPC_XDR_Error& e)
    {
        EXPECT_STREQ(e.message(), "invalid_size");
    }
    EXPECT_EQ(decoded.title, nullptr);
}

TEST(XDR_Hostile_Input, EveryTruncationFailsCleanlyAndFreesWhatWasDecoded)
{
    static char name[] = "name", tag[] = "tag!!";
    static char* tags[] = {tag, tag, tag};
    Sample_Item items[2] = {{1, name, 3, tags}, {2, name, 0, nullptr}};
    static char title[] = "title", blob[] = "blob";
    Sample_Record record{};
    record.title = title;
    record.blob = blob;
    record.blob_length = 4;
    record.item_count = 2;
    record.items = items;
    const Bytes wire = encode(XDR_Sample_Record, &record);

    for (size_t cut = 0; cut < wire.size(); ++cut)
    {
        const Bytes truncated(wire.begin(), wire.begin() + cut);
        Sample_Record decoded{};
        EXPECT_THROW(decode(truncated, XDR_Sample_Record, &decoded), XRPC_XDR_Error) << "cut at " << cut;
        XDR_Free(&decoded, XDR_Sample_Record);
        EXPECT_EQ(decoded.items, nullptr);
    }
}

// Wide elements (1 KiB in memory, one word on the wire): the count fits the
// record, but the block must also fit the record's allocation allowance.
struct Wide_List
{
    ESL_UINT32 count;
    void* elements;
};

void XDR_Wide_List(XDR_Stream* xdrs, void* value)
{
    Wide_List* list = static_cast<Wide_List*>(value);
    xdrs->XDR_array(&list->elements, &list->count, 0xFFFFFFFFu, 1024, XDR_int32, 4);
}

TEST(XDR_Hostile_Input, ADecodeAllocatesInProportionToItsRecord)
{
    struct Case
    {
        ESL_UINT32 count;
        bool refused;
    };
    // The allowance is the larger of 4 x the record + 64 KiB and 64 x the
    // record (at most 16 MiB). 64 elements: 64 KiB against 4 x 260 + 64 KiB;
    // 1000: 1000 KiB against 64 x 4004.
    for (const Case c : {Case{64, false}, Case{1000, true}})
    {
        SCOPED_TRACE(c.count);
        const Bytes count = {static_cast<unsigned char>(c.count >> 24), static_cast<unsigned char>(c.count >> 16),
                             static_cast<unsigned char>(c.count >> 8), static_cast<unsigned char>(c.count)};
        const Bytes wire = concat({count, Bytes(size_t(c.count) * 4, 0)});
        Wide_List decoded{};
        if (c.refused)
        {
            expect_xdr_error([&] { decode(wire, XDR_Wide_List, &decoded); }, "invalid_size",
                             "XDR_StreamInput::XDR_array");
            EXPECT_EQ(decoded.elements, nullptr);
        }
        else
        {
            EXPECT_EQ(decode(wire, XDR_Wide_List, &decoded), wire.size());
            EXPECT_EQ(decoded.count, c.count);
        }
        XDR_Free(&decoded, XDR_Wide_List);
    }
}

} // namespace
