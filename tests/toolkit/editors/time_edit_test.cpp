/*
 * Checks how stepping moves a time edit by minutes and by hours. A table drives the wrap inside
 * the hour, then single cases cover a limited range, the hour section and the values a fresh edit
 * starts with. stepBy() acts on the current section, so each test picks the section first.
 */
#include "toolkit/editors/time_edit.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeEditTest, MinuteSectionStepsToMultiplesWithinTheHour)
{
    struct Case
    {
        size_t step;
        QTime start;
        int steps;
        QTime expected;
    };
    // The hour stays put: 10:50 up by 15 gives 10:00. With 25, the multiple after 55 is 75, and 75
    // - 60 = 15. A step of 0 moves by one minute.
    const Case cases[] = {
        {15, QTime(10, 50), 1, QTime(10, 0)},     {15, QTime(10, 30), -1, QTime(10, 15)},
        {15, QTime(10, 0), -1, QTime(10, 45)},    {15, QTime(10, 7, 30), 1, QTime(10, 15)},
        {15, QTime(10, 7, 30), -3, QTime(10, 0)}, {0, QTime(10, 7), 1, QTime(10, 8)},
        {0, QTime(10, 0), -1, QTime(10, 59)},     {25, QTime(23, 55), 1, QTime(23, 15)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE((c.start.toString() + QStringLiteral(" step ") + QString::number(c.step)).toStdString());
        TimeEdit edit(c.step);
        edit.setDisplayFormat(QStringLiteral("h:mm:ss"));
        edit.setTime(c.start);
        edit.setCurrentSection(QDateTimeEdit::MinuteSection);
        edit.stepBy(c.steps);
        EXPECT_EQ(edit.time(), c.expected);
    }
}

TEST(TimeEditTest, MinuteOutsideTheRangeFallsBackToTheMinimumsMinute)
{
    TimeEdit edit(15);
    edit.setTimeRange(QTime(10, 20), QTime(11, 40));
    edit.setTime(QTime(10, 30));
    edit.setCurrentSection(QDateTimeEdit::MinuteSection);

    edit.stepBy(-1);

    // 10:15 would lie before the minimum 10:20.
    EXPECT_EQ(edit.time(), QTime(10, 20));
}

TEST(TimeEditTest, HourSectionAndFormat)
{
    TimeEdit edit(15);
    EXPECT_EQ(edit.minuteStep(), 15u);
    EXPECT_EQ(edit.displayFormat(), QStringLiteral("h:mm"));
    EXPECT_TRUE(edit.wrapping());
    edit.setTime(QTime(10, 50));
    edit.setCurrentSection(QDateTimeEdit::HourSection);

    edit.stepBy(1);

    EXPECT_EQ(edit.time(), QTime(11, 50));
    EXPECT_EQ(edit.text(), QStringLiteral("11:50"));
}

} // namespace
