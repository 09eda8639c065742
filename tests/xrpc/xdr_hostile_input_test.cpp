// Decoding hostile or truncated input: lengths and counts larger than the
// record are refused before anything is allocated, and whatever a failed
// decode did allocate is released by XDR_Free (the leak checker watches).
#include <gtest/gtest.h>

#include "esl/esl_exception.h"
#include "xdr_sample_record.h"
#include "xdr_test_bytes.h"
#include "xrpc/xdr_stream_free.h"

namespace {

void expect_no_more_data(const Bytes& wire, const char* where)
{
    SCOPED_TRACE(where);
    Sample_Record decoded{};
    try {
        decode(wire, XDR_Sample_Record, &decoded);
        ADD_FAILURE() << "decoded";
    } catch (const XRPC_XDR_Error& e) {
        EXPECT_STREQ(e.message(), "no_more_data");
        EXPECT_STREQ(e.where(), where);
    }
    XDR_Free(&decoded, XDR_Sample_Record);
}

// number, flag, title "t", label "", blob of 1 byte, raw, then whatever follows.
Bytes record_head()
{
    return hex("00000001 00000001 00000001 74000000 00000000 00000001 AA000000 78797A00");
}

TEST(XDR_Hostile_Input, HugeLengthsAndCountsAreRefusedAsNoMoreData)
{
    expect_no_more_data(concat({hex("00000001 00000001 00000001 74000000 00000000"), hex("7FFFFFFF 00000000")}),
                        "XDR_StreamInput::XDR_bytes");
    // One item whose name claims 4 GiB - 1 bytes.
    expect_no_more_data(concat({record_head(), hex("00000001 00000000 00000001 FFFFFFFF 00")}),
                        "XDR_StreamInput::XDR_string");
    // One item whose tag array claims 256 M entries.
    expect_no_more_data(concat({record_head(), hex("00000001 00000000 00000001 00000000 10000000 00000000")}),
                        "XDR_StreamInput::XDR_array");
}

TEST(XDR_Hostile_Input, StringLengthAboveMaximumIsInvalidSizeFirst)
{
    Sample_Record decoded{};
    try {
        decode(hex("00000001 00000001 FFFFFFFF"), XDR_Sample_Record, &decoded);
        ADD_FAILURE() << "decoded";
    } catch (const XRPC_XDR_Error& e) {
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

    for (size_t cut = 0; cut < wire.size(); ++cut) {
        const Bytes truncated(wire.begin(), wire.begin() + cut);
        Sample_Record decoded{};
        EXPECT_THROW(decode(truncated, XDR_Sample_Record, &decoded), XRPC_XDR_Error) << "cut at " << cut;
        XDR_Free(&decoded, XDR_Sample_Record);
        EXPECT_EQ(decoded.items, nullptr);
    }
}

} // namespace
