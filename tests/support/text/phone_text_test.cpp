#include "support/text/phone_text.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

TEST(PhoneTextTest, CharacterTables)
{
    for (const char c : std::string("0123456789"))
    {
        EXPECT_TRUE(isDialChar(QLatin1Char(c))) << c;
        EXPECT_FALSE(isSeparatorChar(QLatin1Char(c))) << c;
    }
    for (const char c : std::string("() -."))
    {
        EXPECT_TRUE(isSeparatorChar(QLatin1Char(c))) << c;
        EXPECT_FALSE(isDialChar(QLatin1Char(c))) << c;
    }
    EXPECT_TRUE(isDialChar(QLatin1Char('*')));
    EXPECT_TRUE(isDialChar(QLatin1Char('+')));
    EXPECT_FALSE(isDialChar(QLatin1Char('#')));
    EXPECT_FALSE(isSeparatorChar(QLatin1Char('/')));
    // A code above 127 whose low byte is a digit's or a separator's.
    EXPECT_FALSE(isDialChar(QChar(0x0130)));
    EXPECT_FALSE(isSeparatorChar(QChar(0x0120)));
}

TEST(PhoneTextTest, PhoneTextAndItsSignificantCharacters)
{
    struct Case
    {
        const char* text;
        bool isPhone;
        int significant;
        const char* withoutSeparators;
    };
    const Case cases[] = {
        {"(555) 123-4567", true, 10, "5551234567"},
        {"+1 555", false, 5, "+1555"},
        {"555 \xc3\xa9", false, 4, "555\xc3\xa9"},
        {"", true, 0, ""},
        {"---", true, 0, ""},
        {"030.1234", true, 7, "0301234"},
        {"*123#", false, 5, "*123#"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.isPhone, isPhoneText(text(c.text))) << c.text;
        EXPECT_EQ(c.significant, significantCharCount(text(c.text))) << c.text;
        EXPECT_EQ(text(c.withoutSeparators), removeSeparators(text(c.text))) << c.text;
    }
}

TEST(PhoneTextTest, ErrorPositionPointsAtTheFirstForeignCharacter)
{
    const std::pair<const char*, int> cases[] = {
        {"555-12x4", 7}, {"---", -1},      {"", -1},  {"*123#", 5},      {"+49 (30) 12.34-5", 0},
        {"x", 1},        {"  (  ) 9a", 9}, {"-a", 2}, {"12\xc3\xa9", 3},
    };
    for (const auto& [phone, position] : cases)
        EXPECT_EQ(position, phoneTextErrorPosition(text(phone))) << phone;
}

TEST(PhoneTextTest, LocaleCompareFoldsCaseOnlyWhenAsked)
{
    EXPECT_EQ(0, localeCompare(text("Office"), text("office"), false));
    EXPECT_NE(0, localeCompare(text("Office"), text("office"), true));
    EXPECT_GT(0, localeCompare(text("a"), text("b"), true));
}

TEST(PhoneTextTest, ComparePhoneNumbers)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expectedSign;
    };
    const Case cases[] = {
        // International prefixes against the national forms.
        {"+49 30 1234567", "0049-30-1234567", 0},
        {"0049-30-1234567", "+49 30 1234567", 0},
        {"+1 (555) 123-4567", "1 555 123 4567", 0},
        {"(555) 123-4567", "555.123.4567", 0},
        // Only numbers of seven dial characters or more match this way.
        {"1234567", "123-4567", 0},
        {"123456", "123-456", 1},
        // Too short: compared as texts, which happen to be equal.
        {"123", "123", 0},
        // A difference in the last digit is never tolerated.
        {"5551234567", "5551234568", -1},
        // A substitution needs "0" or "1" on one side.
        {"2349301234567", "5679301234567", -1},
        // At most two substitutions.
        {"+++49301234567", "00049301234567", -1},
        {"++49301234567", "0049301234567", 0},
        // A foreign character left over in the longer number.
        {"x 1234567", "1234567", -1},
        {"1234567", "x 1234567", 1},
        // A foreign character where both still have characters.
        {"123456#", "1234567", -1},
        {"", "", 0},
        {"", "1", 1},
        {"1", "", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expectedSign, sign(comparePhoneNumbers(text(c.a), text(c.b), true))) << c.a << " / " << c.b;
}
