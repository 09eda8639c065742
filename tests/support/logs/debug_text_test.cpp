/*
 * Pins down the text that values take in debug output: booleans, character strings, Qt strings,
 * objects, points and sizes. Null and empty strings get different markers, so that a log tells
 * them apart. Qt strings are converted in two ways, to Latin-1 and to the local encoding, and both
 * are compared byte by byte.
 */
#include "support/logs/debug_text.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QPoint>
#include <QSize>

TEST(DebugTextTest, BoolIsWrittenAsAWord)
{
    EXPECT_STREQ("true", toDebugText(true));
    EXPECT_STREQ("false", toDebugText(false));
}

TEST(DebugTextTest, CharacterStringsMarkNullAndEmpty)
{
    const char* const none = nullptr;
    const char* const text = "abc";
    EXPECT_STREQ("<null*>", toDebugText(none));
    EXPECT_STREQ("<empty*>", toDebugText(""));
    // The string itself, not a copy.
    EXPECT_EQ(text, toDebugText(text));
}

TEST(DebugTextTest, StringsMarkNullAndEmptyAndConvertTheRest)
{
    struct Case
    {
        QString text;
        QByteArray latin1;
        QByteArray local;
    };
    // The last row tells the two conversions apart: the u with diaeresis is the single byte FC in
    // Latin-1 but the two bytes C3 BC in UTF-8.
    const Case cases[] = {
        {QString(), "<null>", "<null>"},
        {QString(""), "<empty>", "<empty>"},
        {QStringLiteral("call 42"), "call 42", "call 42"},
        // The local form follows the UTF-8 locale the tests run in.
        {QStringLiteral("M\u00fcller"), "M\xfcller", "M\xc3\xbcller"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.latin1, toDebugText(c.text)) << c.latin1.constData();
        EXPECT_EQ(c.local, toLocalDebugText(c.text)) << c.latin1.constData();
    }
}

TEST(DebugTextTest, TextStaysValidWhileTheCallerUsesIt)
{
    QString text = QStringLiteral("before");
    // The result has to own its bytes; a pointer into the string would not survive the assignment
    // that follows.
    const QByteArray debugText = toDebugText(text);
    text = QStringLiteral("after, and longer than before");
    EXPECT_STREQ("before", debugText.constData());
}

TEST(DebugTextTest, ObjectsAreNamedOrMarkedNull)
{
    QObject object;
    object.setObjectName(QStringLiteral("playWidget"));
    const QObject* const none = nullptr;
    EXPECT_EQ(QByteArray("playWidget"), toDebugText(&object));
    EXPECT_EQ(QByteArray("(null_qobject)"), toDebugText(none));
}

TEST(DebugTextTest, PointsAndSizesShowTheirParts)
{
    EXPECT_EQ(QByteArray("(3, 4)"), toDebugText(QPoint(3, 4)));
    EXPECT_EQ(QByteArray("(-1, 0)"), toDebugText(QPoint(-1, 0)));
    EXPECT_EQ(QByteArray("(width=640 height=480)"), toDebugText(QSize(640, 480)));
}

TEST(DebugTextTest, SingleLineReplacesEveryLineFeed)
{
    // Each line feed becomes one blank, with no merging or trimming: two in a row give two blanks,
    // and the one at the end stays as a blank.
    EXPECT_EQ(QStringLiteral("a b  c "), singleLine(QStringLiteral("a\nb\n\nc\n")));
    EXPECT_EQ(QString(), singleLine(QString()));
}
