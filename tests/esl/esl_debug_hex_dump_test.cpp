/*
 * Checks the exact text of hex dump lines: the offset, the hex bytes and the printable characters,
 * for full and short lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "esl/esl_debug_hex_dump.h"

namespace {

std::string line_for(size_t offset, const unsigned char* bytes, size_t count)
{
    char line[ESL_Debug_Hex_Dump::LINE_SIZE];
    ESL_Debug_Hex_Dump::format_line(line, offset, bytes, count);
    return line;
}

TEST(ESL_Debug_Hex_Dump_Test, FullLineHasDashAfterEighthByteAndTwoBlanksBeforeText)
{
    const unsigned char bytes[16] = {'A', 'B', 0, 1, 0x7f, 0xff, ' ', '~', '0', '1', '2', '3', '4', '5', '6', '7'};
    EXPECT_EQ(line_for(0, bytes, 16), "   0000: 41 42 00 01 7F FF 20 7E-30 31 32 33 34 35 36 37   AB.... ~01234567\n");
}

TEST(ESL_Debug_Hex_Dump_Test, ShortLineIsPaddedToColumnFifty)
{
    const unsigned char byte = 'x';
    // The offset and one byte take 12 characters; 47 blanks bring the text to position 59, counted
    // from 0, where a 16-byte line has it too.
    EXPECT_EQ(line_for(0x10, &byte, 1), "   0010: 78 " + std::string(47, ' ') + "x\n");
}

TEST(ESL_Debug_Hex_Dump_Test, LargeOffsetsTakeMoreDigits)
{
    const unsigned char byte = 'z';
    EXPECT_EQ(line_for(0x123450, &byte, 1), "   123450: 7A " + std::string(47, ' ') + "z\n");
}

} // namespace
