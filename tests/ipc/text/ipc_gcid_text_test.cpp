// Text forms of the global call id, the node prefix and the base-64 digits.
#include <gtest/gtest.h>

#include "ipc/text/ipc_gcid_text.h"

namespace {

// Builds ids from their four fields and checks how they turn into text and back. From the top, the
// 64 bits hold a 26-bit node prefix, then 8, 18 and 12 bits. The prefix is written in base 36 and
// the rest in hexadecimal, while the base-64 digits are a separate notation tested on their own.
// Arguments must fit their fields, because an oversized one would spill into its neighbour.
constexpr ESL_UINT64 gcid(ESL_UINT64 prefix, ESL_UINT64 second, ESL_UINT64 third, ESL_UINT64 fourth)
{
    return prefix << 38 | second << 30 | third << 12 | fourth;
}

TEST(IPC_Gcid_Text, NodePrefix)
{
    // Leading zeros are written as X, so 36, which is 10 in base 36, becomes XXX10.
    EXPECT_STREQ(node_prefix_to_string(0).c_str(), "XXXXX");
    EXPECT_STREQ(node_prefix_to_string(1).c_str(), "XXXX1");
    EXPECT_STREQ(node_prefix_to_string(36).c_str(), "XXX10");
    EXPECT_STREQ(node_prefix_to_string(36 * 36 * 36 * 36 * 36 - 1).c_str(), "ZZZZZ");
    // Only the low 26 bits count.
    EXPECT_STREQ(node_prefix_to_string((1u << 26) | 35).c_str(), "XXXXZ");

    // X is also the digit 33, and the reader takes it as that. A padded text therefore does not
    // give back its prefix; zeros as padding do.
    EXPECT_EQ(node_prefix_from_string("XXX10"), 33u * 36 * 36 * 36 * 36 + 33 * 36 * 36 * 36 + 33 * 36 * 36 + 36);
    EXPECT_EQ(node_prefix_from_string("00010"), 36u);
    EXPECT_EQ(node_prefix_from_string("A"), 10u);
    EXPECT_EQ(node_prefix_from_string("a-1"), 1u);    // no digits count as 0
    EXPECT_EQ(node_prefix_from_string("000011"), 1u); // five characters at most
    EXPECT_EQ(node_prefix_from_string(""), 0u);
}

TEST(IPC_Gcid_Text, LongAndShortForms)
{
    const ESL_UINT64 id = gcid(36, 0xAB, 0x3FFFF, 0x123);
    EXPECT_STREQ(GCID_to_string(id).c_str(), "XXX10-AB-3FFFF-123");
    EXPECT_STREQ(GCID_short_string(id).c_str(), "3FFFF-123");
    EXPECT_STREQ(GCID_to_string(gcid(0, 1, 2, 3)).c_str(), "XXXXX-01-00002-003");
    // This prefix, 67108863, is above 60466175, the largest value of five base-36 digits, yet the
    // text keeps its 18 characters.
    EXPECT_EQ(GCID_to_string(~0ull).length(), 18u);

    // A prefix that fills all five positions: "X" fillers would read back as 33.
    const ESL_UINT64 round = gcid(36 * 36 * 36 * 36 + 12345, 0x7F, 0x1234, 0xFFF);
    EXPECT_EQ(GCID_from_string(GCID_to_string(round).c_str()), round);
    // The hexadecimal fields accept lower case, unlike the prefix, where a lower-case letter
    // counts as 0.
    EXPECT_EQ(GCID_from_string("00010-ab-3ffff-123"), gcid(36, 0xAB, 0x3FFFF, 0x123));
}

TEST(IPC_Gcid_Text, FromTextRefusesOtherShapes)
{
    // The first two texts are one character short and one too long. The next three have the right
    // length but lack one hyphen each, at index 5, 8 and 14. The result 0 stands for failure.
    for (const char* text : {"XXX10-AB-3FFFF-12", "XXX10-AB-3FFFF-1234", "XXX10AAB-3FFFF-123", "XXX10-ABA3FFFF-123",
                             "XXX10-AB-3FFFFA123", ""})
    {
        EXPECT_EQ(GCID_from_string(text), 0u) << text;
    }
    EXPECT_EQ(GCID_from_string(nullptr), 0u);
}

TEST(IPC_Gcid_Text, Base64Digits)
{
    EXPECT_STREQ(value_to_base64_digits(0).c_str(), "");
    EXPECT_STREQ(value_to_base64_digits(63).c_str(), "-");
    EXPECT_STREQ(value_to_base64_digits(64).c_str(), "10");
    // 64 bits are ten digits of 6 bits with 4 bits left over, hence a leading F (15) before ten
    // digits of 63.
    EXPECT_STREQ(value_to_base64_digits(~0ull).c_str(), "F----------");

    ESL_UINT64 value = 99;
    base64_digits_to_value("10", &value);
    EXPECT_EQ(value, 64u);
    // Reading stops at the first character that is no digit, so the zz behind it is ignored: a is
    // 36 and _ is 62, giving 2366.
    base64_digits_to_value("a_!zz", &value);
    EXPECT_EQ(value, 36u * 64 + 62);
    base64_digits_to_value("F----------", &value);
    EXPECT_EQ(value, ~0ull);
    value = 99;
    base64_digits_to_value("!", &value);
    EXPECT_EQ(value, 99u); // no digit: nothing stored
}

} // namespace
