/*
 * Checks the filling of numbered places in a rich-text format with a chain of arguments. Each
 * argument is escaped and put in literally, while the markup of the format itself stays as it is.
 * QString's multi-argument arg serves as the reference for how places are read. Arguments joined
 * in a TextChain are filled in one pass, and a TextGroupChain runs one such pass per group on the
 * result of the one before.
 */
#include "support/text/safe_format.h"

#include <string>

#include <gtest/gtest.h>

#include "common/captured_log.h"

TEST(SafeFormatTest, ArgumentsAreEscapedForRichText)
{
    EXPECT_EQ(safeFormat(QStringLiteral("%1 %2"), TextChain(QStringLiteral("1<2")) | QStringLiteral("ok")),
              "1&lt;2 ok");
    EXPECT_EQ(safeFormat(QStringLiteral("<b>%1</b>"), QStringLiteral("\"a\" & <i>")),
              "<b>&quot;a&quot; &amp; &lt;i&gt;</b>");
}

TEST(SafeFormatTest, PlaceholdersInsideArgumentsStayLiteral)
{
    EXPECT_EQ(safeFormat(QStringLiteral("%1 %2"), TextChain(QStringLiteral("%2")) | QStringLiteral("x")), "%2 x");
    const QString five[] = {"%5", "b", "c", "d", "e"};
    // Places are served by rank, not by number: %5 is the second lowest in this format, so it gets
    // the second argument, "b".
    EXPECT_EQ(safeFormat(QStringLiteral("%1|%5"), TextChain(five[0]) | five[1] | five[2] | five[3] | five[4]), "%5|b");
}

// The one-pass fill reads placeholders exactly as QString's own
// multi-argument arg does, escaping apart.
TEST(SafeFormatTest, FillsLikeQtsMultiArgumentArg)
{
    // Odd forms matter as much as plain ones: in "%3 %1" the lower number takes the first
    // argument, which gives "B A", and some formats have fewer or more places than the two
    // arguments.
    const char* formats[] = {"%1 %2", "%2 %1", "%0 %1",     "%123 %1",  "%L1 %2", "%%1 %2", "% 1 %2",
                             "%1%",   "%3 %1", "%1 %1 %2",  "%1000 %1", "%01 %2", "%1a%2b", "%99 %100",
                             "%L %1", "",      "no places", "%",        "%2",     "%1%2%3"};
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    for (const char* format : formats)
    {
        const QString text = QString::fromLatin1(format);
        EXPECT_EQ(safeFormat(text, TextChain(a) | b), text.arg(a, b)) << format;
    }
}

TEST(SafeFormatTest, MoreThanFourArgumentsAreAllFilledInOnePassAfterALogLine)
{
    Captured_Log log{{"strings_tools", 0}};
    const QString format = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12");
    const QString v[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "%1", "<"};
    const QString filled = safeFormat(format, TextChain(v[0]) | v[1] | v[2] | v[3] | v[4] | v[5] | v[6] | v[7] | v[8] |
                                                  v[9] | v[10] | v[11]);
    EXPECT_EQ(filled, "a b c d e f g h i j %1 &lt;");
    // QString's arg does not escape, so the reference call gets "<" already written as an entity.
    EXPECT_EQ(filled, format.arg(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], "&lt;"));
    // Four arguments add nothing to the log, so the text checked below holds just the line for the
    // call with twelve.
    safeFormat(QStringLiteral("%1%2%3%4"), TextChain(v[0]) | v[1] | v[2] | v[3]);
    EXPECT_EQ(log.text(), "safeFormat: number of arguments is too big: " + format.toStdString() + ", 12\n");
}

TEST(SafeFormatTest, WithoutArgumentsTheFormatIsUnchanged)
{
    EXPECT_EQ(safeFormat(QStringLiteral("%1 & %2"), TextChain()), "%1 & %2");
}

TEST(SafeFormatTest, GroupsApplyInOrderEachToThePreviousResult)
{
    const QString first = QStringLiteral("<x>");
    const QString second = QStringLiteral("y");
    // After the first group the text is "&lt;x&gt; y %4", and "z" goes to the one place left. The
    // entities from the first pass are not escaped a second time.
    const QString third = QStringLiteral("z");
    // The first group fills %1 and %3; the second fills what is left.
    EXPECT_EQ(safeFormat(QStringLiteral("%1 %3 %4"), TextGroupChain(TextChain(first) | second) | TextChain(third)),
              "&lt;x&gt; y z");
}
