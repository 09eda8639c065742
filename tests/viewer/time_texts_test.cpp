// Local date bounds turned into the UTC texts of the call query, around the
// clock changes of three zones, and the first and last seconds of local days
// that clock changes cut. The expected texts come from each zone's published
// offsets, or the made-up zone's rule, written out by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QDateTime>

#include "made_up_time_zone.h"
#include "scoped_time_zone.h"
#include "viewer/time_texts.h"

namespace {

struct Bound
{
    const char* local; // ISO date and time, read as wall-clock time
    const char* utc;   // the statement's 14-digit form
    const char* why;
};

struct Zone_Case
{
    const char* zone;
    std::vector<Bound> bounds;
};

std::string utcText(const char* local)
{
    QDateTime dateTime = QDateTime::fromString(QString::fromLatin1(local), Qt::ISODate);
    return Pemtor::localToUtc(dateTime).toString("yyyyMMddhhmmss").toStdString();
}

// Berlin: CET (+1) to CEST (+2) at 02:00 on 31 March 2024, back at 03:00 on
// 27 October 2024. Santiago: -03 to -04 at 24:00 on 6 April 2024, -04 to -03
// at 24:00 on 7 September 2024. Beirut: +2 to +3 at 24:00 on 30 March 2024,
// +3 to +2 at 24:00 on 26 October 2024.
const Zone_Case kZones[] = {
    {"Europe/Berlin",
     {
         {"2024-03-30T00:00:00", "20240329230000", "winter time"},
         {"2024-03-31T00:00:00", "20240330230000", "the day of the change begins in winter time"},
         {"2024-03-31T01:59:59", "20240331005959", "last second before the gap"},
         {"2024-03-31T02:00:00", "20240331010000", "gap: offset before the change"},
         {"2024-03-31T02:30:00", "20240331013000", "gap: offset before the change"},
         {"2024-03-31T03:00:00", "20240331010000", "first summer-time second"},
         {"2024-03-31T23:59:59", "20240331215959", "the day of the change ends in summer time"},
         {"2024-10-27T00:00:00", "20241026220000", "summer time"},
         {"2024-10-27T02:00:00", "20241027000000", "overlap: first occurrence"},
         {"2024-10-27T02:30:00", "20241027003000", "overlap: first occurrence"},
         {"2024-10-27T02:59:59", "20241027005959", "overlap: first occurrence"},
         {"2024-10-27T03:00:00", "20241027020000", "winter time again"},
         {"2024-10-27T23:59:59", "20241027225959", "the long day ends in winter time"},
     }},
    {"America/Santiago",
     {
         {"2024-04-06T00:00:00", "20240406030000", "summer time"},
         {"2024-04-06T23:00:00", "20240407020000", "overlap: first occurrence"},
         {"2024-04-06T23:59:59", "20240407025959", "overlap: first occurrence"},
         {"2024-04-07T00:00:00", "20240407040000", "winter time"},
         {"2024-09-07T23:59:59", "20240908035959", "last second before the gap"},
         {"2024-09-08T00:00:00", "20240908040000", "gap at midnight: the day starts with the old offset"},
         {"2024-09-08T00:30:00", "20240908043000", "gap: offset before the change"},
         {"2024-09-08T01:00:00", "20240908040000", "first summer-time second"},
     }},
    {"Asia/Beirut",
     {
         {"2024-03-30T23:59:59", "20240330215959", "last second before the gap"},
         {"2024-03-31T00:00:00", "20240330220000", "gap at midnight: the day starts with the old offset"},
         {"2024-03-31T01:00:00", "20240330220000", "first summer-time second"},
         {"2024-10-26T23:30:00", "20241026203000", "overlap: first occurrence"},
         {"2024-10-27T00:00:00", "20241026220000", "winter time"},
     }},
};

TEST(TimeTextsDateBoundTest, ClockChangesTakeTheOffsetBeforeTheChange)
{
    for (const Zone_Case& zone : kZones)
    {
        ASSERT_TRUE(std::filesystem::exists(std::string("/usr/share/zoneinfo/") + zone.zone))
            << zone.zone << ": the time zone data (package tzdata) is missing";
        const Scoped_Time_Zone inZone(zone.zone);
        for (const Bound& bound : zone.bounds)
            EXPECT_EQ(utcText(bound.local), bound.utc) << zone.zone << " " << bound.local << ": " << bound.why;
    }
}

TEST(TimeTextsDateBoundTest, BoundsAreAlwaysFourteenDigits)
{
    const Scoped_Time_Zone inZone("Europe/Berlin");
    for (const char* local : {"2024-03-31T02:00:00", "2024-03-31T02:59:59", "2024-10-27T02:00:00"})
    {
        const std::string text = utcText(local);
        EXPECT_EQ(text.size(), 14u) << local << " gave " << text;
        EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << local << " gave " << text;
    }
}

TEST(TimeTextsDateBoundTest, KeepsMillisecondsAndMarksTheArgumentLocal)
{
    const Scoped_Time_Zone inZone("Europe/Berlin");
    QDateTime gap(QDate(2024, 3, 31), QTime(2, 15, 7, 250), Qt::UTC);
    const QDateTime utc = Pemtor::localToUtc(gap);
    EXPECT_EQ(gap.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(utc.timeSpec(), Qt::UTC);
    EXPECT_EQ(utc, QDateTime(QDate(2024, 3, 31), QTime(1, 15, 7, 250), Qt::UTC));
}

struct Day_Case
{
    bool summerTimeBegins;
    const char* at; // local time of the change
    int westHours;  // of standard time; the change falls on its day in UTC too
    int day;        // the local day tested, counted from the day of the change
    QTime start;
    int startOffsetHours;
    QTime end;
    int endOffsetHours;
    const char* why;
};

const Day_Case kDayCases[] = {
    {true, "0", 5, 0, QTime(1, 0), -4, QTime(23, 59, 59), -4, "00:00 skipped: the day starts when summer time begins"},
    {false, "1", 5, 0, QTime(0, 0), -4, QTime(23, 59, 59), -5, "00:00 twice: the first, still in summer time, counts"},
    {true, "23:30", -5, 0, QTime(0, 0), 5, QTime(23, 29, 59), 5, "23:59:59 skipped: the day ends before the jump"},
    {true, "23:30", -5, 1, QTime(0, 30), 6, QTime(23, 59, 59), 6, "the jump from the day before skips 00:00"},
    {false, "0", 5, -1, QTime(0, 0), -4, QTime(23, 59, 59), -4,
     "23:59:59 twice, as the clocks go back to 23:00: the first counts"},
};

// The day's bound shows the wall clock at the offset, and both the instant it
// names and the filter's text for its wall clock are that instant.
void expectDayBound(const QDateTime& bound, const QDate& day, const QTime& wall, int offsetHours)
{
    const QDateTime utc = QDateTime(day, wall, Qt::OffsetFromUTC, offsetHours * 3600).toUTC();
    EXPECT_EQ(bound.date(), day);
    EXPECT_EQ(bound.time().toString(Qt::ISODate).toStdString(), wall.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(bound.toUTC().toString(Qt::ISODate).toStdString(), utc.toString(Qt::ISODate).toStdString());
    QDateTime shown(bound.date(), bound.time());
    EXPECT_EQ(Pemtor::localToUtc(shown).toString("yyyyMMddhhmmss").toStdString(),
              utc.toString("yyyyMMddhhmmss").toStdString());
}

TEST(TimeTextsLocalDayTest, FirstAndLastSecondsTheClocksShow)
{
    // Today's date, ends of months and years, a leap day: each rule names the
    // change by the day's number in the year.
    const QDate changeDays[] = {QDate::currentDate(), QDate(2024, 2, 29), QDate(2024, 12, 31),
                                QDate(2025, 12, 31),  QDate(2025, 3, 1),  QDate(2025, 1, 1)};
    for (const QDate& changeDay : changeDays)
    {
        for (const Day_Case& c : kDayCases)
        {
            const std::string rule = summerTimeRule(changeDay, c.summerTimeBegins, c.at, c.westHours);
            const Scoped_Time_Zone inZone(rule.c_str());
            const QDate day = changeDay.addDays(c.day);
            SCOPED_TRACE(rule + " on " + day.toString(Qt::ISODate).toStdString() + ": " + c.why);
            expectDayBound(Pemtor::localDayStart(day), day, c.start, c.startOffsetHours);
            expectDayBound(Pemtor::localDayEnd(day), day, c.end, c.endOffsetHours);
        }
    }
}

TEST(TimeTextsLocalDayTest, DaysWithoutAChangeRunFromMidnightToMidnight)
{
    const Scoped_Time_Zone inZone("Europe/Berlin");
    const QDate day(2024, 3, 30);
    expectDayBound(Pemtor::localDayStart(day), day, QTime(0, 0), 1);
    expectDayBound(Pemtor::localDayEnd(day), day, QTime(23, 59, 59), 1);
}

} // namespace
