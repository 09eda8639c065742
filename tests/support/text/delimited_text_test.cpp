/*
 * Checks writing lists to one line of delimited text and reading them back, for plain strings,
 * string and number pairs, and key and value pairs. Joining quotes an item only where needed, and
 * splitting must undo that, which a test with random lists confirms. The pair functions put a
 * second separator inside each item, so quoting applies to the whole pair. The last test passes
 * its own coder and decoder to the templates concatenate and delimit.
 */
#include "support/text/delimited_text.h"

#include <random>

#include <gtest/gtest.h>

namespace {

constexpr QChar apostrophe = u'\'';
constexpr QChar comma = u',';

QStringList splitApostropheComma(const QString& text)
{
    return splitQuoted(text, apostrophe, comma);
}

// Texts made to need every kind of quoting: quotes, delimiters, blanks,
// control characters, empty texts, and characters beyond Latin-1.
QStringList randomList(std::mt19937& generator)
{
    static const QChar pieces[] = {u'a',  u'Z', u'\'',    u',',        u' ',         u'\t',
                                   u'\n', u'"', QChar(0), QChar(0xE9), QChar(0x20AC)};
    // Gives 0 to 5 texts of 0 to 6 characters each, so empty lists and empty texts both turn up.
    const int count = static_cast<int>(generator() % 6);
    QStringList list;
    for (int i = 0; i < count; ++i)
    {
        QString text;
        const int length = static_cast<int>(generator() % 7);
        for (int j = 0; j < length; ++j)
            text += pieces[generator() % std::size(pieces)];
        list.append(text);
    }
    return list;
}

} // namespace

TEST(DelimitedTextTest, QuoteIfNeeded)
{
    // An empty text, a blank, a tab, the delimiter or the quote itself calls for quoting; a
    // different quote character does not. Quotes inside are doubled, so a text of two becomes four
    // plus the enclosing pair, six in all.
    const std::pair<const char*, const char*> cases[] = {
        {"red", "red"},     {"", "''"},          {"green blue", "'green blue'"},
        {"x,y", "'x,y'"},   {"it's", "'it''s'"}, {"tab\there", "'tab\there'"},
        {"\"a\"", "\"a\""}, {"''", "''''''"},    {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(quoteIfNeeded(QString::fromUtf8(text), apostrophe, comma), QString::fromUtf8(expected)) << text;
}

TEST(DelimitedTextTest, JoinQuotedQuotesOnlyWhatNeedsIt)
{
    const QStringList colours = {"red", "green blue", "x,y"};
    EXPECT_EQ(joinQuoted(colours, apostrophe, comma), "red,'green blue','x,y'");
    // A list holding one empty text must be written as '' to differ from the empty list, which
    // joins to nothing.
    EXPECT_EQ(joinQuoted({""}, apostrophe, comma), "''");
    EXPECT_EQ(joinQuoted({}, apostrophe, comma), "");
    EXPECT_EQ(joinQuoted({"a'b", ""}, apostrophe, comma), "'a''b',''");
    EXPECT_EQ(joinQuoted({"a", "b c"}, u'"', u';'), "a;\"b c\"");
}

TEST(DelimitedTextTest, SplitQuoted)
{
    // A delimiter at the end starts one more, empty item, yet an empty text has no items at all.
    // In "ab'c,d'e" the comma lies inside the quotes, so the item goes on and loses just its
    // quotes.
    const std::pair<const char*, QStringList> cases[] = {
        {"red,'green blue','x,y'", {"red", "green blue", "x,y"}},
        {"''", {""}},
        {"", {}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {"'a''b'", {"a'b"}},
        {"ab'c,d'e", {"abc,de"}},    // quoting may start inside an item
        {"'open,end", {"open,end"}}, // a missing closing quote keeps the rest
        {"a,,b", {"a", "", "b"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(splitApostropheComma(QString::fromUtf8(text)), expected) << text;
}

TEST(DelimitedTextTest, JoinThenSplitGivesTheListBack)
{
    // The fixed seed makes every run use the same lists, so a failing round can be repeated.
    std::mt19937 generator(12345);
    for (int round = 0; round < 2000; ++round)
    {
        const QStringList list = randomList(generator);
        const QString joined = joinQuoted(list, apostrophe, comma);
        ASSERT_EQ(splitApostropheComma(joined), list) << round << ": " << joined.toStdString();
    }
}

TEST(DelimitedTextTest, ValuePairsDropItemsWhoseNumberDoesNotRead)
{
    const StringValueList expected = {{"a", 1}, {"c", 3}};
    EXPECT_EQ(splitValuePairs(QStringLiteral("a:1,b:x,c:3"), apostrophe, comma, u':'), expected);
    // Quotes come off before the split at the colon, so 's p:0' gives the name "s p". An empty
    // name is accepted; an item without a colon is dropped.
    EXPECT_EQ(splitValuePairs(QStringLiteral("n:-7,nosep,'s p:0',:5"), apostrophe, comma, u':'),
              StringValueList({{"n", -7}, {"s p", 0}, {"", 5}}));
    // A number out of range drops the item; it is not cut to the largest value.
    EXPECT_EQ(splitValuePairs(QStringLiteral("big:99999999999"), apostrophe, comma, u':'), StringValueList());

    const StringValueList pairs = {{"a", 1}, {"x,y", -2}, {"", 0}};
    const QString joined = joinValuePairs(pairs, apostrophe, comma, u':');
    // The comma in the name puts the quotes around the whole pair, number included.
    EXPECT_EQ(joined, "a:1,'x,y:-2',:0");
    EXPECT_EQ(splitValuePairs(joined, apostrophe, comma, u':'), pairs);
}

TEST(DelimitedTextTest, StringPairsKeepTheLastValueOfAKey)
{
    StringPairsList pairs;
    // This entry has to be gone afterwards, which shows that splitting replaces the old content.
    pairs.insert_pair(QStringLiteral("old"), QStringLiteral("gone"));
    splitStringPairs(QStringLiteral("k=v,w,k=again,e=,x=a=b"), apostrophe, comma, u'=', &pairs);
    // Five items make four pairs, because k occurs twice.
    EXPECT_EQ(pairs.size(), 4);
    EXPECT_FALSE(pairs.contains(QStringLiteral("old")));
    EXPECT_EQ(pairs.value(QStringLiteral("k")), "again");
    EXPECT_EQ(pairs.value(QStringLiteral("w")), "");
    EXPECT_TRUE(pairs.contains(QStringLiteral("w")));
    EXPECT_EQ(pairs.value(QStringLiteral("x")), "a=b");

    const QString joined = joinStringPairs(pairs, apostrophe, comma, u'=');
    // Pairs come out in key order, not input order, and the bare "w" gains its separator. The text
    // differs from the one read, but splitting it gives equal pairs.
    EXPECT_EQ(joined, "e=,k=again,w=,x=a=b");
    EXPECT_EQ(splitStringPairs(joined, apostrophe, comma, u'='), pairs);
    EXPECT_EQ(*newStringPairsList(QStringLiteral("k=v,w"), apostrophe, comma, u'='),
              splitStringPairs(QStringLiteral("k=v,w"), apostrophe, comma, u'='));
}

TEST(DelimitedTextTest, SplitStringPairsIntoNullIsFatal)
{
    // The threadsafe style runs the test program anew for the dying statement, so threads of this
    // process cannot disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(splitStringPairs(QStringLiteral("k=v"), apostrophe, comma, u'=', nullptr), "Condition: 'res'");
}

TEST(DelimitedTextTest, ConcatenateAndDelimitTakeAnyCoderAndDecoder)
{
    const QList<int> numbers = {3, -1, 20};
    // The blank in "minus 1" shows that quoting is applied to the text the coder returns.
    const auto writeNumber = [](int n) { return n < 0 ? QStringLiteral("minus %1").arg(-n) : QString::number(n); };
    EXPECT_EQ(concatenate(numbers.begin(), numbers.end(), writeNumber, apostrophe, comma), "3,'minus 1',20");

    QStringList accepted;
    // A DecoderException drops its item and reading goes on: of the four items below, the two
    // empty ones are refused and the other two are kept.
    const auto refuseEmpty = [](const QString& item) {
        if (item.isEmpty())
            throw DecoderException(ESL_String("empty"));
        return item.toUpper();
    };
    delimit(pushBackInserter(accepted), refuseEmpty, QStringLiteral("a,,'b c',"), apostrophe, comma);
    EXPECT_EQ(accepted, QStringList({"A", "B C"}));
}
