/*
 * Checks a table of plain and coded texts that is applied in both directions. Each direction goes
 * through the input once, so replaced text is not looked at again, and at each position the entry
 * listed first wins.
 */
#include "support/text/substitution_table.h"

#include <gtest/gtest.h>

namespace {

const SubstitutionTable& xmlTable()
{
    static const SubstitutionTable table({{"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"\"", "&quot;"}});
    return table;
}

} // namespace

TEST(SubstitutionTableTest, EncodeAndDecodeReplaceEveryOccurrence)
{
    const QString plain = QStringLiteral("a<b & \"c\">d&&");
    const QString coded = QStringLiteral("a&lt;b &amp; &quot;c&quot;&gt;d&amp;&amp;");
    EXPECT_EQ(xmlTable().encode(plain), coded);
    EXPECT_EQ(xmlTable().decode(coded), plain);
    EXPECT_EQ(xmlTable().encode(QStringLiteral("none")), "none");
    EXPECT_EQ(xmlTable().decode(QStringLiteral("&amp;lt;")), "&lt;"); // one pass: no double decoding
}

TEST(SubstitutionTableTest, TextsAreLiteralAndTheEarlierEntryWins)
{
    const SubstitutionTable table({{"a.b", "1"}, {"a", "2"}, {"ab", "3"}, {"(", "[p]"}});
    // The dot is no wildcard, so "axb" only has its "a" replaced. "ab" becomes "2b" because the
    // entry for "a" stands before the one for "ab", which is reached only when decoding "3".
    EXPECT_EQ(table.encode(QStringLiteral("a.b axb ab (")), "1 2xb 2b [p]");
    EXPECT_EQ(table.decode(QStringLiteral("1 2 3 [p]")), "a.b a ab (");
}

TEST(SubstitutionTableTest, EmptyTextsNeverMatch)
{
    const SubstitutionTable table({{"", "E"}, {"x", ""}});
    // An empty plain text would match between any two characters; it is passed over, and no "E"
    // appears.
    EXPECT_EQ(table.encode(QStringLiteral("axb")), "ab");
    EXPECT_EQ(table.decode(QStringLiteral("aEb")), "ab"); // "E" decodes to the empty plain text
    EXPECT_EQ(SubstitutionTable({}).encode(QStringLiteral("abc")), "abc");
}
