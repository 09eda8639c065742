// Encode -> decode -> encode -> free over a record with nested owned memory:
// the second encoding must equal the first, and freeing must release all.
#include <cstring>

#include <gtest/gtest.h>

#include "fakes/scripted_tcp_socket.h"
#include "xdr_sample_record.h"
#include "xdr_test_bytes.h"
#include "xrpc/xdr_stream_free.h"
#include "xrpc/xrpc_tcp_stream.h"

namespace {

// The record points into static arrays, so its pointers stay valid after SetUp returns. For the
// same reason record_ itself must never go to XDR_Free; only decoded copies do.
class XDR_Round_Trip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static char tag_a[] = "alpha", tag_b[] = "";
        static char* tags[] = {tag_a, tag_b};
        static char first[] = "first", second[] = "second item";
        items_[0] = {-42, first, 2, tags};
        // The id needs the high unit of the hyper, and the item without tags covers a null array
        // inside a nested element.
        items_[1] = {ESL_INT64(1) << 40, second, 0, nullptr};
        static char title[] = "a title";
        // Seven bytes, so the blob needs one byte of padding.
        static char blob[] = {9, 8, 7, 6, 5, 4, 3};
        record_ = {};
        record_.number = 123456;
        record_.flag = true;
        record_.title = title;
        std::strcpy(record_.label, "label");
        record_.blob_length = sizeof blob;
        record_.blob = blob;
        std::memcpy(record_.raw, "xyz", 3);
        record_.item_count = 2;
        record_.items = items_;
    }

    Sample_Item items_[2];
    Sample_Record record_;
};

TEST_F(XDR_Round_Trip, OverMemoryStreams)
{
    const Bytes first = encode(XDR_Sample_Record, &record_);
    EXPECT_EQ(first.size() % 4, 0u);

    Sample_Record decoded{};
    EXPECT_EQ(decode(first, XDR_Sample_Record, &decoded), first.size());
    EXPECT_STREQ(decoded.items[1].name, "second item");
    EXPECT_STREQ(decoded.items[0].tags[0], "alpha");
    // Comparing encodings covers every field sent, including those not checked one by one above.
    EXPECT_EQ(encode(XDR_Sample_Record, &decoded), first);

    XDR_Free(&decoded, XDR_Sample_Record);
    EXPECT_EQ(decoded.title, nullptr);
    EXPECT_EQ(decoded.blob, nullptr);
    EXPECT_EQ(decoded.items, nullptr);
}

TEST_F(XDR_Round_Trip, OverTheRecordMarkedStreamOneByteAtATime)
{
    const Bytes plain = encode(XDR_Sample_Record, &record_);

    Scripted_TCP_Socket sender;
    XRPC_TCP_Stream out(&sender);
    XDR_Sample_Record(out.output_coder(), &record_);
    out.end_of_record();
    ASSERT_EQ(sender.writes().size(), 1u);

    // The second argument limits each read to one byte, so units and the marker arrive in pieces.
    Scripted_TCP_Socket receiver(sender.writes()[0], 1);
    XRPC_TCP_Stream in(&receiver);
    // Moves to the start of the record; it comes before the first decode even on a new stream.
    in.skip_record();
    Sample_Record decoded{};
    XDR_Sample_Record(in.input_coder(), &decoded);
    // The plain encoding has no marker, so equality also shows that none leaked into the decoded
    // data.
    EXPECT_EQ(encode(XDR_Sample_Record, &decoded), plain);
    XDR_Free(&decoded, XDR_Sample_Record);
}

} // namespace
