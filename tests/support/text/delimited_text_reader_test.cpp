#include "support/text/delimited_text_reader.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

constexpr QChar apostrophe = u'\'';
constexpr QChar comma = u',';

// Takes items until the text is empty.
QStringList takeAllItems(QString text)
{
    QStringList items;
    while (!text.isEmpty())
    {
        const qsizetype before = text.size();
        items.append(takeQuotedItem(&text, apostrophe, comma));
        if (text.size() >= before)
            return items << "<no progress>";
    }
    return items;
}

class RecordingReader : public DelimitedTextReader
{
public:
    QChar quote() const override { return u'"'; }
    QChar delimiter() const override { return u' '; }
    QChar terminator() const override { return u';'; }
    void addItem(const QString& item) override { items.append(item); }

    QStringList items;
};

} // namespace

TEST(DelimitedTextReaderTest, TakeQuotedItemRemovesOneItemWithItsDelimiter)
{
    QString text = QStringLiteral("'a,b',c");
    EXPECT_EQ(takeQuotedItem(&text, apostrophe, comma), "a,b");
    EXPECT_EQ(text, "c");
    EXPECT_EQ(takeQuotedItem(&text, apostrophe, comma), "c");
    EXPECT_EQ(text, "");
    EXPECT_EQ(takeQuotedItem(&text, apostrophe, comma), "");
    EXPECT_EQ(text, "");
}

TEST(DelimitedTextReaderTest, TakeQuotedItemStateMachine)
{
    const std::pair<const char*, QStringList> cases[] = {
        {"a,b", {"a", "b"}},
        {"a,", {"a"}},                       // the delimiter goes with its item
        {",a", {"", "a"}},                   //
        {"'it''s',x", {"it's", "x"}},        // a doubled quote keeps one
        {"'ab'c,d", {"abc", "d"}},           // after the closing quote the item goes on unquoted
        {"ab'c,d", {"ab'c", "d"}},           // a quote inside an unquoted item is kept
        {"''", {""}},                        //
        {"'',''", {"", ""}},                 //
        {"x,'open,end", {"x", "'open,end"}}, // ending inside quotes: the rest as it was
        {"'a'''", {"a'"}},                   //
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(takeAllItems(QString::fromUtf8(text)), expected) << text;
}

TEST(DelimitedTextReaderTest, TakeQuotedItemFromNullIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(takeQuotedItem(nullptr, apostrophe, comma), "Condition: 'text'");
}

TEST(DelimitedTextReaderTest, Unquote)
{
    const std::pair<const char*, const char*> cases[] = {
        {"'a''b'", "a'b"}, {"plain", "plain"}, {"", ""},
        {"'", ""},         {"''", ""},         {"'abc", "ab"}, // only the first character is checked
        {"a'b'", "a'b'"},  {"''''''", "''"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(unquote(QString::fromUtf8(text), apostrophe), QString::fromUtf8(expected)) << text;
}

TEST(DelimitedTextReaderTest, ReadDelimitedStopsAtTheFirstTerminatorOutsideQuotes)
{
    struct Case
    {
        const char* text;
        QStringList items;
        const char* rest;
    };
    const Case cases[] = {
        {"a b;rest", {"a", "b"}, ";rest"},
        {"a \"b;c d\" e", {"a", "b;c d", "e"}, ""},
        {"\"say \"\"hi\"\"\";", {"say \"hi\""}, ";"},
        {"a  b ", {"a", "", "b"}, ""}, // an empty last item is not passed on
        {";", {""}, ";"},              // but the item before a terminator is
        {"", {}, ""},
        {"x\"y z\"w;;", {"xy zw"}, ";;"},
    };
    for (const Case& c : cases)
    {
        RecordingReader reader;
        EXPECT_EQ(readDelimited(QString::fromUtf8(c.text), reader), QString::fromUtf8(c.rest)) << c.text;
        EXPECT_EQ(reader.items, c.items) << c.text;
    }
}
