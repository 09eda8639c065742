/*
 * Checks the conversions between numbers of seconds, times and dates and the texts shown for them.
 * Most tests run through a table of inputs and expected texts, with the limits of the unsigned
 * range and malformed texts among them. The locale tests build their expected texts from the
 * system locale, so they do not depend on one language.
 */
#include "support/text/date_time_texts.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <utility>

TEST(DateTimeTextsTest, MinutesSecondsTextKeepsAllMinutes)
{
    // 125 seconds are 2 * 60 + 5. The last row is the largest 32-bit value, 71582788 * 60 + 15.
    const std::pair<unsigned, const char*> cases[] = {
        {0, "0:00"}, {9, "0:09"}, {10, "0:10"}, {125, "2:05"}, {3600, "60:00"}, {4294967295U, "71582788:15"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(QString::fromLatin1(text), minutesSecondsText(seconds)) << seconds;
}

TEST(DateTimeTextsTest, ClockDurationTextShowsHoursOnlyWhenThereAreAny)
{
    // Negative durations count as zero and whole days are dropped: 90061 is 86400 + 3661, which
    // leaves 1:01:01.
    const std::pair<int, const char*> cases[] = {
        {-5, "00:00"},     {0, "00:00"},        {59, "00:59"},    {3599, "59:59"},    {3600, "1:00:00"},
        {3661, "1:01:01"}, {86399, "23:59:59"}, {86400, "00:00"}, {90061, "1:01:01"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(QString::fromLatin1(text), clockDurationText(seconds)) << seconds;
}

TEST(DateTimeTextsTest, ParseMinutesSecondsReadsMinutesOrPlainSeconds)
{
    // Seconds above 59 are added as they are, so "1:75" is 60 + 75 = 135. Malformed text gives 0,
    // and so does a total past the unsigned range: 71582789 * 60 is 4294967340.
    const std::pair<const char*, unsigned> cases[] = {
        {"2:05", 125},      {"2:", 120},
        {"0:59", 59},       {"1:75", 135},
        {"90", 90},         {":30", 0},
        {"a:30", 0},        {"2:xx", 0},
        {"1:2:3", 0},       {"", 0},
        {"abc", 0},         {"-5", 0},
        {"120:00", 7200},   {"4294967295", 4294967295U},
        {"71582789:00", 0}, {"71582788:15", 4294967295U},
    };
    for (const auto& [text, seconds] : cases)
        EXPECT_EQ(seconds, parseMinutesSeconds(QString::fromLatin1(text))) << text;
}

TEST(DateTimeTextsTest, ParseMinutesSecondsInvertsMinutesSecondsText)
{
    for (const unsigned seconds : {0U, 9U, 61U, 3600U, 359999U})
        EXPECT_EQ(seconds, parseMinutesSeconds(minutesSecondsText(seconds))) << seconds;
}

TEST(DateTimeTextsTest, DateTimeFromTimeTIsInvalidForNoTime)
{
    EXPECT_FALSE(dateTimeFromTimeT(0).isValid());
    EXPECT_FALSE(dateTimeFromTimeT(-1).isValid());
    const QDateTime dateTime = dateTimeFromTimeT(1234567890);
    ASSERT_TRUE(dateTime.isValid());
    EXPECT_EQ(1234567890, dateTime.toSecsSinceEpoch());
    EXPECT_EQ(Qt::LocalTime, dateTime.timeSpec());
}

TEST(DateTimeTextsTest, TimeTextWithoutSecondsCutsTheThirdNumber)
{
    // The third number goes together with the separator before it, and what follows stays: "t
    // 1:2:3:4" loses ":3".
    const std::pair<const char*, const char*> cases[] = {
        {"10:35:12 AM", "10:35 AM"},
        {"10:35:12", "10:35"},
        {"10.35.12 Uhr", "10.35 Uhr"},
        {"10:35 AM", "10:35 AM"},
        {"", ""},
        {"t 1:2:3:4", "t 1:2:4"},
    };
    for (const auto& [text, cut] : cases)
        EXPECT_EQ(QString::fromLatin1(cut), timeTextWithoutSeconds(QString::fromLatin1(text))) << text;
}

TEST(DateTimeTextsTest, LocaleTextsFollowTheSystemLocale)
{
    const QLocale locale = QLocale::system();
    const QTime time(10, 35, 12);
    EXPECT_EQ(timeTextWithoutSeconds(locale.toString(time, locale.timeFormat(QLocale::ShortFormat))),
              shortTimeText(time));
    // Neither the hour 10 nor the minute 35 contains "12", so finding it would mean that the
    // seconds were left in.
    EXPECT_FALSE(shortTimeText(time).contains(QStringLiteral("12")));
    const QDate date(2024, 3, 7);
    EXPECT_EQ(locale.toString(date, QLocale::LongFormat), longDateText(date));
    EXPECT_TRUE(longDateText(date).contains(QStringLiteral("2024")));
}
