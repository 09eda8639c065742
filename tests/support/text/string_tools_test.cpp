/*
 * Checks a set of free text functions: hex and UUID strings, list joining, comparison, HTML
 * escaping, cutting UTF-8 to a byte limit, byte search, and the removal of menu markers and
 * modifier names. Most tests run a table of inputs with their expected results. Two compare with a
 * reference instead: truncateUtf8 with the slow truncateByRecounting, and findBytes with the
 * standard find.
 */
#include "support/text/string_tools.h"

#include <random>

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The cut done naively: whole code points off the end, the UTF-8 form
// recomputed each time.
QString truncateByRecounting(const QString& text, int limit)
{
    if (text.toUtf8().size() <= limit)
        return text;
    // A text that is too long starts from at most limit - 1 UTF-16 units: "abcdefgh" with limit 5
    // starts at "abcd". Limits of 1 and below leave nothing to start from.
    const qsizetype first = std::min<qsizetype>(text.size(), limit) - 1;
    if (first <= 0)
        return QString();
    QString cut = text.left(first);
    // The first cut may fall between the two halves of a surrogate pair, and then the lone high
    // half goes too. Reading text[cut.size()] stays in range because first is less than the text's
    // size.
    if (cut.back().isHighSurrogate() && text[cut.size()].isLowSurrogate())
        cut.chop(1);
    // A pair is removed as two units at once, so no half is left behind. With limit 9 the mixed
    // text of the table below starts at 10 bytes, loses its four-byte pair and ends at 6.
    while (!cut.isEmpty() && cut.toUtf8().size() > limit)
        cut.chop(cut.size() >= 2 && cut.back().isLowSurrogate() && cut[cut.size() - 2].isHighSurrogate() ? 2 : 1);
    return cut;
}

} // namespace

TEST(StringToolsTest, HexStringHasTwoLowerCaseDigitsPerByte)
{
    const unsigned char bytes[] = {0x00, 0xAB};
    EXPECT_EQ(toHexString(bytes, 2), "00ab");
    EXPECT_EQ(toHexString(bytes, 0), "");
    // A negative length counts as no bytes.
    EXPECT_EQ(toHexString(bytes, -1), "");
}

TEST(StringToolsTest, UuidStringsAre32LowerCaseHexDigitsAndDiffer)
{
    // The pattern leaves no room for the braces and hyphens of the usual UUID form.
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    const QString first = newUuidString();
    const QString second = newUuidString();
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(form.match(second).hasMatch()) << second.toStdString();
    EXPECT_NE(first, second);
}

TEST(StringToolsTest, ListHelpers)
{
    QStringList list;
    appendIfNotEmpty(list, QString());
    appendIfNotEmpty(list, QStringLiteral("a"));
    appendIfNotEmpty(list, QStringLiteral(""));
    appendIfNotEmpty(list, QStringLiteral("b"));
    EXPECT_EQ(list, QStringList({"a", "b"}));
    EXPECT_EQ(joinStrings(list, QStringLiteral(", ")), "a, b");
    EXPECT_EQ(joinStrings(QStringList(), QStringLiteral(", ")), "");
}

TEST(StringToolsTest, CompareStringsTreatsNullAndEmptyAlikeAndHonoursCase)
{
    EXPECT_EQ(compareStrings(QString(), QStringLiteral("")), 0);
    EXPECT_EQ(compareStrings(QStringLiteral("abc"), QStringLiteral("abc")), 0);
    EXPECT_LT(compareStrings(QString(), QStringLiteral("a")), 0);
    EXPECT_GT(compareStrings(QStringLiteral("a"), QString()), 0);
    // The order is by character code, where capitals come before small letters, not the
    // alphabetical order of a language.
    EXPECT_LT(compareStrings(QStringLiteral("B"), QStringLiteral("a")), 0);
    EXPECT_NE(compareStrings(QStringLiteral("a"), QStringLiteral("A")), 0);
}

TEST(StringToolsTest, HtmlEscapeWritesTheFourMarkupCharactersAsEntities)
{
    EXPECT_EQ(htmlEscape(QStringLiteral("<a href=\"x\">&'</a>")), "&lt;a href=&quot;x&quot;&gt;&amp;'&lt;/a&gt;");
    EXPECT_EQ(htmlEscape(QStringLiteral("plain")), "plain");
}

TEST(StringToolsTest, TruncateUtf8CutsWholeCharactersUntilTheBytesFit)
{
    const QString mixed = QString::fromUtf8("a\u00e9\u20ac\U0001F600b"); // 1, 2, 3, 4 and 1 bytes
    struct Case
    {
        QString text;
        int limit;
        QString expected;
    };
    const Case cases[] = {
        {"abc", 3, "abc"},       // fits: unchanged
        {"abcdefgh", 5, "abcd"}, // the first cut leaves one fewer than the limit
        {"", 0, ""},             //
        {"abc", 0, ""},          // nothing fits
        {"abc", -4, ""},         //
        {mixed, 11, mixed},      //
        {mixed, 10, QString::fromUtf8("a\u00e9\u20ac\U0001F600")},
        {mixed, 9, QString::fromUtf8("a\u00e9\u20ac")}, // the pair goes whole
        {mixed, 5, QString::fromUtf8("a\u00e9")},
        {mixed, 2, "a"},
        {QString::fromUtf8("\u00e9\u00e9\u00e9"), 5, QString::fromUtf8("\u00e9\u00e9")},
        {QString::fromUtf8("\U0001F600\U0001F600"), 4, QString::fromUtf8("\U0001F600")}, // cut before a pair
    };
    for (const Case& c : cases)
    {
        const QString result = truncateUtf8(c.text, c.limit);
        EXPECT_EQ(result, c.expected) << c.text.toStdString() << " / " << c.limit;
        // A negative limit still allows the empty text, whose size is 0.
        EXPECT_LE(result.toUtf8().size(), std::max(c.limit, 0));
    }
}

TEST(StringToolsTest, TruncateUtf8AgreesWithRecountingOnRandomTexts)
{
    // The fixed seed repeats the same texts on each run, so the round printed on a failure can be
    // looked at again.
    std::mt19937 generator(12345);
    // The values sit at the edges of the UTF-8 lengths: 0x7FF is the last code of two bytes and
    // 0x800 the first of three. The last two are the halves of a surrogate pair, drawn separately,
    // so lone and reversed halves turn up as well as whole pairs.
    const char16_t alphabet[] = {u'a', u'~', 0xE9, 0x7FF, 0x800, 0x20AC, 0xFFFD, 0xD83D, 0xDE00};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(alphabet)) - 1);
    for (int round = 0; round < 500; ++round)
    {
        QString text;
        const int length = round % 24;
        for (int i = 0; i < length; ++i)
            text += QChar(alphabet[pick(generator)]);
        // Lengths run from 0 to 23 units and limits from 0 to 39 bytes, so some texts fit and
        // others must be cut.
        const int limit = static_cast<int>(generator() % 40);
        EXPECT_EQ(truncateUtf8(text, limit), truncateByRecounting(text, limit)) << round;
    }
}

TEST(StringToolsTest, Utf8CutLengthEndsOnAWholeCharacter)
{
    const std::string text = "a\xC3\xA9\xF0\x9F\x91\x8B"; // a, e acute, waving hand: 1 + 2 + 4 bytes
    // The index is the limit. At 2 the cut stays at 1, because the second character needs bytes 2
    // and 3, and a limit of 8, past the end, gives the full 7.
    const size_t expected[] = {0, 1, 1, 3, 3, 3, 3, 7, 7};
    for (size_t limit = 0; limit < std::size(expected); ++limit)
        EXPECT_EQ(utf8CutLength(text, limit), expected[limit]) << limit;
}

TEST(StringToolsTest, FindBytesFindsWhatFindFinds)
{
    // In a long run of "<" each position starts like the pattern "</m>" and fails on the next
    // byte, and in one of the texts the match comes only after the whole run.
    const std::string runOfBrackets(100000, '<');
    const std::string texts[] = {"", "</m>", "a</m>b</m>", runOfBrackets, runOfBrackets + "</b></m>", "</b></"};
    // An empty pattern is found at text.size() but not at text.size() + 1, so both starts are
    // tried.
    for (const std::string& text : texts)
        for (const std::string_view pattern : {"</m>", "</b></m>", "<", ""})
            for (size_t from : {size_t{0}, size_t{1}, size_t{5}, text.size(), text.size() + 1})
                EXPECT_EQ(findBytes(text, pattern, from), std::string_view(text).find(pattern, from))
                    << text.size() << " " << pattern << " " << from;
}

TEST(StringToolsTest, StripMnemonicsKeepsOneOfEachDoubledAmpersand)
{
    // In "&&&" the first two give one ampersand, and the third, which has no partner, is dropped
    // even though no letter follows it.
    const std::pair<const char*, const char*> cases[] = {
        {"&&&", "&"}, {"&File", "File"}, {"Save && E&xit", "Save & Exit"}, {"&", ""}, {"", ""}, {"a&&&&b", "a&&b"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(stripMnemonics(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

TEST(StringToolsTest, StripModifierNamesRemovesAltCtrlShiftInAnyCase)
{
    // A name goes only together with its plus sign: "Ctrl" alone stays, and "Shift++" keeps the
    // second plus, which is the key itself.
    const std::pair<const char*, const char*> cases[] = {
        {"Ctrl+Shift+S", "S"}, {"alt+F4", "F4"}, {"CTRL+a, shift+B", "a, B"},
        {"Meta+X", "Meta+X"},  {"Ctrl", "Ctrl"}, {"Shift++", "+"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(stripModifierNames(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}
