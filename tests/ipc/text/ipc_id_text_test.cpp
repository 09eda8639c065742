// Text forms of the id records and the DB_ID reader.
#include <gtest/gtest.h>

#include <string>

#include "ipc/text/ipc_id_text.h"

namespace {

// Compares both halves of a DB_ID, for the tests that follow. They fix which id values count as
// invalid, how ids are written, and that the DB_ID reader takes back both the decimal and the
// hexadecimal form. A DB_ID is treated as one signed 64-bit number with boxID as the upper and
// dbID as the lower 32 bits. The reader reports failure by returning the invalid id, {0, -1}.
bool same(const DB_ID& a, const DB_ID& b)
{
    return a.boxID == b.boxID && a.dbID == b.dbID;
}

TEST(IPC_Id_Text, InvalidValues)
{
    EXPECT_EQ(TID_invalid().idx, 0xFFFF);
    EXPECT_EQ(TID_invalid().hash, 0);
    EXPECT_TRUE(same(DB_ID_invalid(), DB_ID{0, -1}));
    EXPECT_EQ(TStamp_invalid().vx, 0xFFFFFFFFu);
    EXPECT_EQ(TStamp_invalid().vminor, 0xFFFFu);
    // Both calls must return a reference to the same object, not to a fresh copy.
    EXPECT_EQ(&TID_invalid(), &TID_invalid());

    EXPECT_FALSE(DB_ID_is_valid(DB_ID{0, -1}));
    // A DB_ID is invalid only when both fields match the invalid value; one matching field is not
    // enough. The same holds for TStamp below.
    EXPECT_TRUE(DB_ID_is_valid(DB_ID{1, -1}));
    EXPECT_TRUE(DB_ID_is_valid(DB_ID{0, 0}));
    EXPECT_FALSE(TStamp_is_valid(TStamp{0xFFFFFFFF, 0xFFFF}));
    EXPECT_TRUE(TStamp_is_valid(TStamp{0xFFFFFFFF, 0}));
}

TEST(IPC_Id_Text, TidText)
{
    EXPECT_STREQ(TID_to_string(TID{5, 7}).c_str(), "5.7");
    EXPECT_STREQ(TID_to_string(TID{0xFFFE, 0xFFFF}).c_str(), "65534.65535");
    // For a TID either field is enough: idx 0xFFFF or hash 0 gives the invalid text.
    EXPECT_STREQ(TID_to_string(TID{0xFFFF, 3}).c_str(), "<Invalid TID>");
    EXPECT_STREQ(TID_to_string(TID{5, 0}).c_str(), "<Invalid TID>");
}

TEST(IPC_Id_Text, DbIdTexts)
{
    // 1 * 4294967296 + 2 = 4294967298.
    EXPECT_STREQ(DB_ID_to_string(DB_ID{1, 2}).c_str(), "4294967298");
    EXPECT_STREQ(DB_ID_to_string(DB_ID{0x80000000, 0}).c_str(), "-9223372036854775808");
    // The decimal form has no marker for the invalid id and prints its number; the hexadecimal
    // form below prints a marker.
    EXPECT_STREQ(DB_ID_to_string(DB_ID_invalid()).c_str(), "4294967295");
    EXPECT_STREQ(DB_ID_to_string(DB_ID{0xFFFFFFFF, -1}).c_str(), "-1");
    EXPECT_STREQ(DB_ID_to_hex_string(DB_ID{0, -1}).c_str(), "<Invalid DB_ID>");
    EXPECT_STREQ(DB_ID_to_hex_string(DB_ID{0, 0}).c_str(), "00000000.00000000");
    EXPECT_STREQ(DB_ID_to_hex_string(DB_ID{0xAB, -2}).c_str(), "000000AB.FFFFFFFE");
    EXPECT_STREQ(hyper_to_string(-5).c_str(), "-5");
}

TEST(IPC_Id_Text, DbIdFromText)
{
    // A dot selects the hexadecimal form, box first; without one the text is read as signed
    // decimal. Spaces in front and blanks behind are accepted, but other trailing characters are
    // not. 9223372036854775808 is one past the largest signed 64-bit value and is refused, not
    // clamped. The text 4294967295 is well formed, yet gives the same id as a failure.
    const struct
    {
        const char* text;
        DB_ID id;
    } cases[] = {
        {"1.FFFFFFFF", {1, -1}},
        {"000000AB.FFFFFFFE", {0xAB, -2}},
        {" a.-1", {0xA, -1}},
        {"1.1FFFFFFFF", {1, -1}}, // cut to the low 32 bits
        {"12 ", {0, 12}},
        {"12\t", {0, 12}},
        {"4294967298", {1, 2}},
        {"4294967295", {0, -1}},
        {"-9223372036854775808", {0x80000000, 0}},
        {"-1", {0xFFFFFFFF, -1}},
        {"12x", {0, -1}},
        {"9223372036854775808", {0, -1}},
        {"", {0, -1}},
        {"   ", {0, -1}},
        {"abc", {0, -1}},
    };
    for (const auto& c : cases)
    {
        const DB_ID id = DB_ID_from_string(c.text);
        EXPECT_TRUE(same(id, c.id)) << "'" << c.text << "' gave " << id.boxID << ", " << id.dbID;
    }
    EXPECT_TRUE(same(DB_ID_from_string(static_cast<const char*>(nullptr)), DB_ID_invalid()));

    // Both text forms read back.
    for (DB_ID id : {DB_ID{1, 2}, DB_ID{0x80000000, 0}, DB_ID{7, -9}, DB_ID{0, 0}})
    {
        EXPECT_TRUE(same(DB_ID_from_string(DB_ID_to_string(id)), id));
        EXPECT_TRUE(same(DB_ID_from_string(DB_ID_to_hex_string(id)), id));
    }
}

TEST(IPC_Id_Text, QjuidWordsAreLittleEndian)
{
    // Sixteen different bytes make the order visible: each group of four is printed in reverse, so
    // 01 02 03 04 becomes 04030201.
    QJUID id;
    for (int i = 0; i < 16; ++i)
        id.Data[i] = static_cast<ESL_UINT8>(i + 1);
    EXPECT_STREQ(QJUID_to_string(id).c_str(), "{04030201080706050C0B0A09100F0E0D}");
    // Data[3] is the top byte of the first word, so only the leading two digits change, and a byte
    // above 0x7F must not disturb the others.
    id.Data[3] = 0xFF;
    EXPECT_STREQ(QJUID_to_string(id).c_str(), "{FF030201080706050C0B0A09100F0E0D}");
}

} // namespace
