// Golden wire forms of XDR strings, fixed strings, byte blocks, opaque data
// and arrays, and the limits the coders enforce on them.
#include <cstring>

#include <gtest/gtest.h>

#include "esl/esl_exception.h"
#include "xdr_test_bytes.h"
#include "xrpc/xdr_stream_free.h"

namespace {

// The pointer is owned by whoever filled it: a decode allocates the text and XDR_Free releases it,
// while the encoding tests point it at literals that must never be freed.
struct Text
{
    char* text;
};

// One coder serves encoding, decoding and XDR_Free, so the maximum of 8 is the same in each
// direction.
void XDR_Text(XDR_Stream* xdrs, void* v)
{
    xdrs->XDR_string(&static_cast<Text*>(v)->text, 8);
}

struct String_Case
{
    const char* text;
    const char* golden;
};

TEST(XDR_Counted, StringIsLengthThenPaddedBytes)
{
    // "hello" has 5 bytes and needs three zeros to fill its second unit; "abcdefgh" sits exactly
    // on the maximum and needs none. A null pointer is sent like an empty string.
    const String_Case cases[] = {
        {"hello", "00000005 68656C6C 6F000000"},
        {"abcdefgh", "00000008 61626364 65666768"},
        {"", "00000000"},
        {nullptr, "00000000"},
        {"a", "00000001 61000000"},
    };
    for (const String_Case& c : cases)
    {
        SCOPED_TRACE(c.golden);
        // The coder takes a char** because decoding stores through it. Encoding may only read,
        // since writing to a literal is undefined.
        Text value{const_cast<char*>(c.text)};
        EXPECT_EQ(encode(XDR_Text, &value), hex(c.golden));

        Text decoded{};
        EXPECT_EQ(decode(hex(c.golden), XDR_Text, &decoded), hex(c.golden).size());
        // A zero length still decodes to an allocated "", never to null, so a null string does not
        // survive the round trip as null.
        ASSERT_NE(decoded.text, nullptr);
        EXPECT_STREQ(decoded.text, c.text ? c.text : "");
        XDR_Free(&decoded, XDR_Text);
        EXPECT_EQ(decoded.text, nullptr);
    }
}

TEST(XDR_Counted, StringAboveMaximumIsRefusedBothWays)
{
    // Nine characters, one more than XDR_Text allows.
    Text value{const_cast<char*>("123456789")};
    expect_xdr_error([&] { encode(XDR_Text, &value); }, "invalid_size", "XDR_StreamOutput::XDR_string");

    Text decoded{};
    // The nine bytes and their padding are all present, so the maximum is the only reason to
    // refuse; a short record would give "no_more_data" instead.
    expect_xdr_error([&] { decode(hex("00000009 31323334 35363738 39000000"), XDR_Text, &decoded); }, "invalid_size",
                     "XDR_StreamInput::XDR_string");
    EXPECT_EQ(decoded.text, nullptr);
}

TEST(XDR_Counted, WrapstringHasNoLimit)
{
    // 70000 does not fit in 16 bits, so a length cut to that width would show. It is also a
    // multiple of four, which is why the wire size is the length word plus the text, with no
    // padding.
    std::string long_text(70000, 'x');
    char* text = long_text.data();
    const Bytes wire = encode(XDR_wrapstring, &text);
    ASSERT_EQ(wire.size(), 4 + 70000u);

    char* decoded = nullptr;
    decode(wire, XDR_wrapstring, &decoded);
    // Building the std::string relies on a terminator that the wire does not carry; the decoder
    // has to append it.
    EXPECT_EQ(std::string(decoded), long_text);
    XDR_Free(&decoded, XDR_wrapstring);
}

struct Fixed
{
    char text[4];
};

// The capacity passed includes the terminator, so four bytes hold at most three characters.
void XDR_Fixed(XDR_Stream* xdrs, void* v)
{
    xdrs->XDR_fixedstring(static_cast<Fixed*>(v)->text, sizeof(Fixed::text));
}

TEST(XDR_Counted, FixedStringSendsAtMostCapacityLessOne)
{
    Fixed short_text{"ab"};
    EXPECT_EQ(encode(XDR_Fixed, &short_text), hex("00000002 61620000"));

    // Filled to the brim with no terminator: the encoder must not read past it.
    Fixed full;
    // Copied with memcpy because C++ rejects "abcd" as an initializer for char[4]: its terminator
    // would be a fifth byte. The encoder then sends "abc" and drops the 'd' without an error.
    std::memcpy(full.text, "abcd", 4);
    EXPECT_EQ(encode(XDR_Fixed, &full), hex("00000003 61626300"));

    Fixed decoded;
    // Filling with 'z' first means the terminator that EXPECT_STREQ needs can only come from the
    // decoder.
    std::memset(decoded.text, 'z', sizeof decoded.text);
    decode(hex("00000003 61626300"), XDR_Fixed, &decoded);
    EXPECT_STREQ(decoded.text, "abc");
}

TEST(XDR_Counted, FixedStringDecoderRefusesLengthOfCapacity)
{
    // Four characters would leave no room for the terminator. Unlike the encoder, which shortens,
    // the decoder refuses.
    Fixed decoded{};
    expect_xdr_error([&] { decode(hex("00000004 61626364"), XDR_Fixed, &decoded); }, "invalid_size",
                     "XDR_StreamInput::XDR_fixedstring");
}

struct Block
{
    ESL_UINT32 length;
    char* data;
};

void XDR_Block(XDR_Stream* xdrs, void* v)
{
    Block* b = static_cast<Block*>(v);
    // The maximum of 6 is not a multiple of four: it limits the data length, not the padded size
    // on the wire.
    xdrs->XDR_bytes(&b->data, &b->length, 6);
}

TEST(XDR_Counted, BytesAreLengthThenPaddedData)
{
    char data[] = {1, 2, 3, 4, 5};
    Block value{5, data};
    EXPECT_EQ(encode(XDR_Block, &value), hex("00000005 01020304 05000000"));

    Block decoded{};
    decode(hex("00000005 01020304 05000000"), XDR_Block, &decoded);
    ASSERT_EQ(decoded.length, 5u);
    EXPECT_EQ(std::memcmp(decoded.data, data, 5), 0);
    XDR_Free(&decoded, XDR_Block);
    EXPECT_EQ(decoded.data, nullptr);
    // XDR_Free clears the pointer but leaves the length, so after a free the length says nothing
    // about whether a block exists.
    EXPECT_EQ(decoded.length, 5u);
}

// Unlike a string, an empty block gets no allocation, so code that reads decoded blocks must
// accept null with a length of 0.
TEST(XDR_Counted, EmptyBytesDecodeToANullBlock)
{
    Block decoded{};
    decode(hex("00000000"), XDR_Block, &decoded);
    EXPECT_EQ(decoded.length, 0u);
    EXPECT_EQ(decoded.data, nullptr);
    XDR_Free(&decoded, XDR_Block);
}

TEST(XDR_Counted, BytesAboveMaximumAreRefusedBothWays)
{
    char data[7] = {};
    Block value{7, data};
    expect_xdr_error([&] { encode(XDR_Block, &value); }, "invalid_size", "XDR_StreamOutput::XDR_bytes");

    Block decoded{};
    expect_xdr_error([&] { decode(hex("00000007 00000000 00000000"), XDR_Block, &decoded); }, "invalid_size",
                     "XDR_StreamInput::XDR_bytes");
    // A refused length is not stored either, so the caller never sees 7 beside a null pointer.
    EXPECT_EQ(decoded.length, 0u);
    EXPECT_EQ(decoded.data, nullptr);
}

struct Opaque
{
    unsigned char data[3];
};

void XDR_Opaque3(XDR_Stream* xdrs, void* v)
{
    xdrs->XDR_opaque(static_cast<Opaque*>(v)->data, 3);
}

TEST(XDR_Counted, OpaqueIsPaddedWithZerosAndPaddingIsNotChecked)
{
    Opaque value{{0xAA, 0xBB, 0xCC}};
    EXPECT_EQ(encode(XDR_Opaque3, &value), hex("AABBCC00"));

    Opaque decoded{};
    // The padding byte is FF instead of zero, yet it is accepted and counted: 3 data bytes and 1
    // of padding make the 4 bytes read.
    EXPECT_EQ(decode(hex("AABBCCFF"), XDR_Opaque3, &decoded), 4u);
    EXPECT_EQ(decoded.data[2], 0xCC);

    Opaque empty{};
    // Opaque data has no length word, so zero bytes of it leave nothing on the wire.
    EXPECT_TRUE(encode([](XDR_Stream* s, void* v) { s->XDR_opaque(v, 0); }, &empty).empty());
}

struct Numbers
{
    ESL_UINT32 count;
    ESL_INT32* items;
};

void XDR_Numbers(XDR_Stream* xdrs, void* v)
{
    Numbers* n = static_cast<Numbers*>(v);
    // After the maximum of 4 elements come the element's size in memory, its coder, and the least
    // number of bytes one element takes on the wire.
    xdrs->XDR_array(reinterpret_cast<void**>(&n->items), &n->count, 4, sizeof(ESL_INT32), XDR_int32, 4);
}

struct Array_Case
{
    std::vector<ESL_INT32> items;
    const char* golden;
};

TEST(XDR_Counted, ArrayIsCountThenEachElement)
{
    const Array_Case cases[] = {
        {{1, -1, 3}, "00000003 00000001 FFFFFFFF 00000003"},
        {{}, "00000000"},
        {{7, 7, 7, 7}, "00000004 00000007 00000007 00000007 00000007"},
    };
    for (const Array_Case& c : cases)
    {
        SCOPED_TRACE(c.golden);
        // The cases are const but the coder takes a mutable pointer, so each run encodes a copy.
        std::vector<ESL_INT32> items = c.items;
        Numbers value{static_cast<ESL_UINT32>(items.size()), items.data()};
        EXPECT_EQ(encode(XDR_Numbers, &value), hex(c.golden));

        Numbers decoded{};
        decode(hex(c.golden), XDR_Numbers, &decoded);
        // This has to be an ASSERT, because the loop below indexes decoded.items up to
        // items.size().
        ASSERT_EQ(decoded.count, items.size());
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(decoded.items[i], items[i]);
        XDR_Free(&decoded, XDR_Numbers);
        EXPECT_EQ(decoded.items, nullptr);
    }
}

TEST(XDR_Counted, ArrayMaximumIsCheckedOnlyWhenDecoding)
{
    ESL_INT32 items[5] = {};
    Numbers value{5, items};
    const Bytes wire = encode(XDR_Numbers, &value);
    // Five elements pass the encoder although the maximum is 4: 4 bytes of count and 5 x 4 of data
    // make 24. A sender that exceeds the maximum learns of it only when the other side refuses.
    EXPECT_EQ(wire.size(), 24u);

    Numbers decoded{};
    expect_xdr_error([&] { decode(wire, XDR_Numbers, &decoded); }, "invalid_size", "XDR_StreamInput::XDR_array");
    EXPECT_EQ(decoded.count, 0u);
    EXPECT_EQ(decoded.items, nullptr);
}

TEST(XDR_Counted, ArrayWhoseBlockExceeds32BitsIsRefused)
{
    struct Wide
    {
        ESL_UINT32 count;
        void* items;
    } decoded{};
    XDR_Proc coder = [](XDR_Stream* xdrs, void* v) {
        Wide* w = static_cast<Wide*>(v);
        // 0x10000 elements of 0x10000 bytes make 0x100000000 bytes, which is 0 in 32-bit
        // arithmetic. The maximum lets every count through, so it cannot be what refuses this one.
        xdrs->XDR_array(&w->items, &w->count, 0xFFFFFFFFu, 0x10000, XDR_void, 1);
    };
    expect_xdr_error([&] { decode(hex("00010000"), coder, &decoded); }, "invalid_size", "XDR_StreamInput::XDR_array");
    EXPECT_EQ(decoded.items, nullptr);
}

TEST(XDR_Counted, FreeOfNullArrayDoesNothing)
{
    Numbers nothing{0, nullptr};
    XDR_Free(&nothing, XDR_Numbers);
    EXPECT_EQ(nothing.items, nullptr);

    // A count left without a block (a decode that failed early) is safe too.
    Numbers orphan_count{1000000, nullptr};
    // Visiting a million elements from a null pointer would crash, so the pointer and not the
    // count must decide whether there is anything to free.
    XDR_Free(&orphan_count, XDR_Numbers);
    EXPECT_EQ(orphan_count.items, nullptr);
}

} // namespace
