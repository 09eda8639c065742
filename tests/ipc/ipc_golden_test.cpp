// Wire bytes of the generated coders, written out by hand, for a few records
// of each construct.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "esl/esl_exception.h"
#include "ipc/common_types.h"
#include "ipc_test/ipcgen_test_types.h"
#include "xdr_test_io.h"
#include "xrpc/xdr_stream_free.h"

namespace {

// Zeroing the whole object, inactive union arms included, leaves pointers null and counts at 0.
// That is why XDR_Free can run over a record whose decoding threw partway. T has to be a plain
// record that memset may overwrite.
template <class T>
T zeroed()
{
    T value;
    std::memset(&value, 0, sizeof value);
    return value;
}

// Decodes bytes into a zeroed T, expecting every byte to be read.
template <class T>
T decoded(const Bytes& bytes, XDR_Proc coder)
{
    // The expectation is not fatal, so the value is returned even when the byte counts differ. The
    // caller owns whatever the decoder allocated and hands it to XDR_Free.
    T value = zeroed<T>();
    EXPECT_EQ(xdr_decode(bytes, &value, coder), bytes.size());
    return value;
}

Bytes text_bytes(const std::string& text)
{
    // Rounds the characters up to a multiple of four with zero bytes: "alice" has 5, (5 + 3) / 4 *
    // 4 = 8, so three zeros follow. An empty text adds nothing here.
    Bytes bytes(text.begin(), text.end());
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    // The length word counts the characters without the padding, hence text.size() and not
    // bytes.size(). An empty text is the single word 0.
    return words({static_cast<ESL_UINT32>(text.size())}) + bytes;
}

TEST(IPC_Golden, CommonRecords)
{
    TID tid = {5, 7};
    EXPECT_EQ(xdr_encode(&tid, XDR_TID), words({5, 7}));

    // A 64-bit value travels as two words, high one first, so -2 fills the high word with sign
    // bits.
    TGCallID call = {-2};
    EXPECT_EQ(xdr_encode(&call, XDR_TGCallID), words({0xFFFFFFFF, 0xFFFFFFFE}));

    // Sixteen bytes of fixed size go out in index order, four to a word, with no length in front.
    QJUID uid;
    for (int i = 0; i < 16; ++i)
        uid.Data[i] = static_cast<ESL_UINT8>(i);
    EXPECT_EQ(xdr_encode(&uid, XDR_QJUID), words({0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F}));

    // Six bytes need two of zero padding to end on a word boundary.
    t_ethernet_address mac = {{1, 2, 3, 4, 5, 6}};
    EXPECT_EQ(xdr_encode(&mac, XDR_t_ethernet_address), words({0x01020304, 0x05060000}));

    // Each port in a word of its own.
    t_tcp_cookie cookie = {0x0A000001, 7505, 0xC0A80001, 0xFFFF};
    EXPECT_EQ(xdr_encode(&cookie, XDR_t_tcp_cookie), words({0x0A000001, 7505, 0xC0A80001, 0xFFFF}));
}

TEST(IPC_Golden, AddressUnion)
{
    // The version is the union's tag and goes ahead of the address it selects.
    auto v4 = zeroed<t_ip_address>();
    v4.version = 4;
    v4.ip4 = 10u << 24 | 1; // 10.0.0.1
    EXPECT_EQ(xdr_encode(&v4, XDR_t_ip_address), words({4, 0x0A000001}));

    // Version 0 selects no address, so the tag is all that travels.
    auto none = zeroed<t_ip_address>();
    EXPECT_EQ(xdr_encode(&none, XDR_t_ip_address), words({0}));

    // The tag, sixteen address bytes without a length and the port in a full word make 24 bytes.
    auto endpoint = zeroed<t_ip_endpoint>();
    endpoint.addr.version = 6;
    for (int i = 0; i < 16; ++i)
        endpoint.addr.ip6[i] = static_cast<ESL_UINT8>(0xF0 + i);
    endpoint.port = 5060;
    EXPECT_EQ(xdr_encode(&endpoint, XDR_t_ip_endpoint),
              words({6, 0xF0F1F2F3, 0xF4F5F6F7, 0xF8F9FAFB, 0xFCFDFEFF, 5060}));

    auto odd = zeroed<t_ip_address>();
    odd.version = 5;
    EXPECT_THROW(xdr_encode(&odd, XDR_t_ip_address), XRPC_XDR_Error);
    auto received = zeroed<t_ip_address>();
    EXPECT_THROW(xdr_decode(words({5, 1}), &received, XDR_t_ip_address), XRPC_XDR_Error);
}

TEST(IPC_Golden, CountedStrings)
{
    // The text fields point at local storage here, so this record must never go to XDR_Free,
    // unlike the decoded one below.
    auto callable = zeroed<Callable>();
    char name[] = "alice";
    callable.ObjectName = name;
    // A null text travels as the empty one.
    EXPECT_EQ(xdr_encode(&callable, XDR_Callable), text_bytes("alice") + words({0, 0}));

    // Address holds at most 256 characters: 257 are refused, 256 pass. The record keeps the
    // pointer taken before the resize, so the string has to stay in the same buffer.
    std::string long_address(257, 'a');
    callable.Address = long_address.data();
    EXPECT_THROW(xdr_encode(&callable, XDR_Callable), XRPC_XDR_Error);
    long_address.resize(256);
    EXPECT_NO_THROW(xdr_encode(&callable, XDR_Callable));

    auto back = decoded<Callable>(text_bytes("bob") + words({0, 0}), XDR_Callable);
    EXPECT_STREQ(back.ObjectName, "bob");
    // Null does not survive a round trip: a zero length decodes to an allocated empty text. The
    // assertion stops the test before a null would be read as a string.
    ASSERT_NE(back.Display, nullptr);
    EXPECT_STREQ(back.Display, "");
    XDR_Free(&back, XDR_Callable);
}

TEST(IPC_Golden, TextsAndBytes)
{
    auto texts = zeroed<Test_Texts>();
    std::strcpy(texts.odd, "abcdef"); // capacity 7: six characters travel
    // The block carries its own length, so its three characters need no terminator.
    texts.block.length = 3;
    char block[] = {'x', 'y', 'z'};
    texts.block.data = block;
    std::memcpy(texts.raw, "12345", 5);
    std::strcpy(texts.pin, "4711");
    // Each empty counted field still costs a zero word. The five raw bytes have a fixed size, so
    // they get no length, only padding from 5 to 8.
    const Bytes expected = text_bytes("abcdef") + words({0}) + words({0}) + words({0}) + text_bytes("xyz") +
                           words({0}) + Bytes{'1', '2', '3', '4', '5', 0, 0, 0} + words({0}) + text_bytes("4711") +
                           words({0}) + Bytes(8, 0);
    EXPECT_EQ(xdr_encode(&texts, XDR_Test_Texts), expected);

    // A length that leaves no room for the terminator is refused.
    Bytes too_long = text_bytes("abcdefg");
    // Seven characters plus the terminator need 8 places and the first field has 7, so decoding
    // stops there.
    auto received = zeroed<Test_Texts>();
    EXPECT_THROW(xdr_decode(too_long, &received, XDR_Test_Texts), XRPC_XDR_Error);
    XDR_Free(&received, XDR_Test_Texts);
}

TEST(IPC_Golden, ScalarsFloatAndEnumerations)
{
    auto scalars = zeroed<Test_Scalars>();
    scalars.c = -1;
    scalars.uc = 200;
    scalars.s = -2;
    scalars.us = 65535;
    scalars.i = -3;
    scalars.ui = 0x80000000u;
    scalars.h = -4;
    scalars.uh = 0x0123456789ABCDEFull;
    scalars.b = true;
    scalars.f = 196.0f;
    scalars.result = TR_Negative_Two;
    scalars.word = 9;
    // Types narrower than a word are widened to one, signed ones with their sign: the short -2
    // becomes 0xFFFFFFFE. The two 64-bit fields take two words each, making 14 in all. 196.0f is
    // 1.53125 * 2^7, so its exponent field is 134 and its bits are 0x43440000.
    const Bytes expected = words({0xFFFFFFFF, 200, 0xFFFFFFFE, 65535, 0xFFFFFFFD, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFC,
                                  0x01234567, 0x89ABCDEF, 1, 0x43440000, 0xFFFFFFFE, 9});
    EXPECT_EQ(xdr_encode(&scalars, XDR_Test_Scalars), expected);

    auto back = decoded<Test_Scalars>(expected, XDR_Test_Scalars);
    EXPECT_EQ(back.f, 196.0f);
    EXPECT_EQ(back.result, TR_Negative_Two);
    EXPECT_EQ(back.uh, 0x0123456789ABCDEFull);

    // An enumerator travels as its value, not its position in the list.
    Test_Result sparse = TR_Sparse;
    EXPECT_EQ(xdr_encode(&sparse, XDR_Test_Result), words({1000}));
    Test_Word word = -1;
    EXPECT_EQ(xdr_encode(&word, XDR_Test_Word), words({0xFFFFFFFF}));
    // The set is one word with a bit per enumerator; TW_Third is 2, so 1 << 2 gives 4.
    Test_Wrap_set set = {1u << TW_Third};
    EXPECT_EQ(xdr_encode(&set, XDR_Test_Wrap_set), words({4}));
}

TEST(IPC_Golden, FixedAndCountedArrays)
{
    auto arrays = zeroed<Test_Arrays>();
    DB_ID ids[2] = {{1, 2}, {0, -1}};
    arrays.ids = {2, ids};
    arrays.shorts[2] = 3;
    arrays.flags[0] = true;
    arrays.tids[1] = {8, 9};
    // Counted arrays start with their count, while fixed ones write every element, zero or not,
    // with no count. Each short and each flag fills a word.
    const Bytes expected = words({2, 1, 2, 0, 0xFFFFFFFF}) + words({0}) + words({0, 0, 3}) + words({1, 0, 0, 0, 0}) +
                           words({0}) + words({0, 0, 8, 9}) + words({0});
    EXPECT_EQ(xdr_encode(&arrays, XDR_Test_Arrays), expected);

    // The encoder does not hold a count to its maximum; the decoder does.
    DB_ID many[4] = {};
    // Four elements exceed what ids may hold, yet they encode, which yields the oversized input
    // for the decoder.
    arrays.ids = {4, many};
    const Bytes over = xdr_encode(&arrays, XDR_Test_Arrays);
    auto received = zeroed<Test_Arrays>();
    EXPECT_THROW(xdr_decode(over, &received, XDR_Test_Arrays), XRPC_XDR_Error);
    XDR_Free(&received, XDR_Test_Arrays);

    // The count and two elements of ids fill five words, so the first 20 bytes give way to a
    // single zero count and the rest stays as it was.
    auto empty = decoded<Test_Arrays>(Bytes(expected.begin(), expected.begin()) + words({0}) +
                                          Bytes(expected.begin() + 20, expected.end()),
                                      XDR_Test_Arrays);
    EXPECT_EQ(empty.ids.count, 0u);
    EXPECT_EQ(empty.ids.elements, nullptr);
    XDR_Free(&empty, XDR_Test_Arrays);
}

TEST(IPC_Golden, UnnamedFieldsAndRecords)
{
    // f1 is 64 bits wide and accounts for the words 0 and 2. The nested record follows inline,
    // with nothing marking its start.
    auto unnamed = zeroed<Test_Unnamed>();
    unnamed.f0 = 1;
    unnamed.f1 = 2;
    unnamed.f2.f0 = true;
    unnamed.f2.f1.__bits = 6;
    EXPECT_EQ(xdr_encode(&unnamed, XDR_Test_Unnamed), words({1, 0, 2, 1, 6}));
}

TEST(IPC_Golden, UnionArms)
{
    auto choice = zeroed<Test_Choice>();
    choice.kind = TR_Faild; // listed without an arm
    EXPECT_EQ(xdr_encode(&choice, XDR_Test_Choice), words({1}));

    // The tag 5 selects the counted array, whose own count of 2 comes next.
    ESL_INT32 numbers[2] = {7, -7};
    choice.kind = TR_Gapped;
    choice.many = {2, numbers};
    EXPECT_EQ(xdr_encode(&choice, XDR_Test_Choice), words({5, 2, 7, 0xFFFFFFF9}));

    auto range = zeroed<Test_Range>();
    range.which = 3;
    range.u3 = {10, 20};
    EXPECT_EQ(xdr_encode(&range, XDR_Test_Range), words({3, 10, 20}));
    // Only the arm chosen by the tag is written, so nothing of the earlier pair appears.
    range.which = 6;
    range.flag = true;
    EXPECT_EQ(xdr_encode(&range, XDR_Test_Range), words({6, 1}));
}

// A value the union does not list fails both ways, also when it names an
// enumerator; the free pass passes over it.
TEST(IPC_Golden, UnlistedUnionValues)
{
    auto choice = zeroed<Test_Choice>();
    choice.kind = TR_Left_Out;
    // Caught by hand because the test also checks that the error names the union's type.
    try
    {
        xdr_encode(&choice, XDR_Test_Choice);
        FAIL() << "encoded an unlisted value";
    }
    catch (const XRPC_XDR_Error& e)
    {
        EXPECT_STREQ(e.where(), "Test_Choice");
    }
    EXPECT_THROW(xdr_decode(words({7}), &choice, XDR_Test_Choice), XRPC_XDR_Error);
    EXPECT_NO_THROW(XDR_Free_unchecked(&choice, XDR_Test_Choice));

    auto range = zeroed<Test_Range>();
    EXPECT_THROW(xdr_decode(words({7, 0}), &range, XDR_Test_Range), XRPC_XDR_Error);
}

// A list of unions cut short after its first element: the zeroed elements
// behind it (tag 0, not listed) must not stop the free pass, or the block
// and the text would leak.
TEST(IPC_Golden, PartlyDecodedListOfUnionsFrees)
{
    // The bytes announce three elements, give the first in full (tag 1, "ab") and end right after
    // the second one's tag.
    auto list = zeroed<Test_Odd_List>();
    EXPECT_THROW(xdr_decode(words({3, 1}) + text_bytes("ab") + words({2}), &list, XDR_Test_Odd_List), XRPC_XDR_Error);
    // A decode that throws leaves what it has already allocated attached to the record, so the
    // caller still has to free it.
    ASSERT_NE(list.items.elements, nullptr);
    EXPECT_STREQ(list.items.elements[0].label, "ab");
    EXPECT_NO_THROW(XDR_Free_unchecked(&list, XDR_Test_Odd_List));
    EXPECT_EQ(list.items.elements, nullptr);
}

TEST(IPC_Golden, MoveLeavesTheSourceEmpty)
{
    // The tag -1 selects the text arm, and the note follows the union.
    auto notice = decoded<IPC_Test::Test_Notice>(words({0xFFFFFFFF}) + text_bytes("hello") + text_bytes("note"),
                                                 IPC_Test::XDR_Test_Notice);
    auto moved = zeroed<IPC_Test::Test_Notice>();
    XRPC_move(&moved, &notice);
    EXPECT_EQ(notice.note, nullptr);
    // Freeing the source before reading the target shows that the two share no text; a pointer
    // left behind in the source would be freed twice.
    XDR_Free(&notice, IPC_Test::XDR_Test_Notice);
    EXPECT_STREQ(moved.choice.text, "hello");
    EXPECT_STREQ(moved.note, "note");
    XDR_Free(&moved, IPC_Test::XDR_Test_Notice);
}

TEST(IPC_GoldenDeathTest, MoveAndPrintersRefuseNull)
{
    // The other arguments are valid, so only the null one can trip each check. The expected text
    // is matched against what the dying process prints.
    TID tid = {1, 1};
    EXPECT_DEATH(XRPC_move(&tid, static_cast<TID*>(nullptr)), "dst && src");
    EXPECT_DEATH(DP_TID(nullptr, "tid", &tid), "xp && name && p");
    ESL_INT32 word = 0;
    EXPECT_DEATH(DP_int32(nullptr, "word", &word), "xp && name && p");
}

} // namespace
