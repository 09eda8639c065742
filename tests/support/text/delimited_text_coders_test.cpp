/*
 * Checks the small function objects that turn one item of a delimited list into a value or a pair,
 * and back. Decoders split at the first separator; a number that does not read raises
 * DecoderException, while a string pair without separator gets an empty value.
 */
#include "support/text/delimited_text_coders.h"

#include <gtest/gtest.h>

#include "support/app/own_exception.h"

TEST(DelimitedTextCodersTest, StringValuesReadAtTheFirstSeparator)
{
    const StringValueDecoder decode(u':');
    EXPECT_EQ(decode(QStringLiteral("a:12")), StringValuePair("a", 12));
    EXPECT_EQ(decode(QStringLiteral(":-3")), StringValuePair("", -3));
    EXPECT_EQ(StringValueCoder(u':')(StringValuePair("x", -45)), "x:-45");
}

TEST(DelimitedTextCodersTest, AStringValueThatDoesNotReadThrowsWithTheItem)
{
    const StringValueDecoder decode(u':');
    // "a:b:1" fails because the split at the first colon leaves "b:1" as the number; 99999999999
    // does not fit a 32-bit int.
    for (const char* item : {"a:b:1", "nosep", "a:", "a:1x", "a:99999999999", "caf\xc3\xa9:x"})
    {
        try
        {
            decode(QString::fromUtf8(item));
            ADD_FAILURE() << item << " was decoded";
        }
        catch (const DecoderException& e)
        {
            EXPECT_STREQ(e.message(), (std::string("StringValueDecoder: failure to decode string: ") + item).c_str());
        }
    }
}

TEST(DelimitedTextCodersTest, StringPairsSplitAtTheFirstSeparator)
{
    const StringPairDecoder decode(u'=');
    EXPECT_EQ(decode(QStringLiteral("k=v=w")), StringPair("k", "v=w"));
    EXPECT_EQ(decode(QStringLiteral("k")), StringPair("k", ""));
    EXPECT_EQ(decode(QStringLiteral("=")), StringPair("", ""));
    EXPECT_EQ(LazyDecoder()(QStringLiteral("as is")), "as is");
    EXPECT_EQ(LazyCoder()(QStringLiteral("as is")), "as is");
}
