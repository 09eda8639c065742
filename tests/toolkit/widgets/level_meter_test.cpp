/*
 * Levels fed into the meter are averaged with the previous one, limited to the range and shown as
 * a row of coloured segments. The tests check the numbers directly and then grab the painted
 * widget to compare single pixels with the expected count of lit segments.
 */
#include "toolkit/widgets/level_meter.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include <QImage>

namespace {

constexpr int WIDTH = 106; // 25 segments
constexpr int HEIGHT = 20;
constexpr int SEGMENTS = 25;

// Which segments the painted picture shows lit, read from each segment's
// middle column.
std::vector<bool> litInPicture(LevelMeter& meter)
{
    const QImage picture = meter.grab().toImage();
    std::vector<bool> lit;
    for (int i = 0; i < SEGMENTS; ++i)
    {
        // The middle column of segment i is 4 + 4 * i, so the first is read at 4 and the last at
        // 100.
        const QColor colour = picture.pixelColor(3 + 4 * i + 1, HEIGHT / 2);
        lit.push_back(colour.blue() == 0 && (colour.green() == 255 || colour.red() == 255));
    }
    return lit;
}

std::vector<bool> firstLit(int count)
{
    std::vector<bool> lit(SEGMENTS, false);
    for (int i = 0; i < count; ++i)
        lit[i] = true;
    return lit;
}

TEST(LevelMeterTest, LevelIsAveragedAndClamped)
{
    const struct
    {
        int maxValue;
        int from;
        int set;
        int level;
    } cases[] = {{100, 0, 100, 50},   {100, 50, 100, 75},     {100, 0, -50, 0},
                 {100, 0, 1000, 100}, {100, 0, INT_MAX, 100}, {-5, 0, 100, 0}};
    for (const auto& c : cases)
    {
        LevelMeter meter(c.maxValue);
        meter.setMaxValue(1000);
        // A new meter starts at 0, so setting twice the wanted start averages to exactly that
        // start. The maximum of 1000 keeps the doubled value from being cut off.
        meter.setLevel(2 * c.from);
        meter.setMaxValue(c.maxValue);
        ASSERT_EQ(meter.level(), c.from);
        // Averaging comes before clamping: 0 and 1000 give 500, which is cut to 100. Clamping
        // first would give 50. The INT_MAX case also needs a sum that does not overflow.
        meter.setLevel(c.set);
        EXPECT_EQ(meter.level(), c.level) << c.from << " " << c.set;
    }
}

TEST(LevelMeterTest, PaintsTheLitSegmentsGreenToOrange)
{
    LevelMeter meter;
    meter.setFixedSize(WIDTH, HEIGHT);

    meter.setLevel(100);

    EXPECT_EQ(meter.level(), 50);
    EXPECT_EQ(meter.litSegments(), 12);
    EXPECT_EQ(litInPicture(meter), firstLit(12));
    const QImage picture = meter.grab().toImage();
    EXPECT_EQ(picture.pixelColor(4, HEIGHT / 2), QColor(80, 255, 0));

    // Halves are rounded down: 75, 87, 93, 96, 98, 99, and then 99 again, so the level never
    // reaches 100.
    for (int i = 0; i < 10; ++i)
        meter.setLevel(100);
    EXPECT_EQ(meter.level(), 99);
    EXPECT_EQ(litInPicture(meter), firstLit(24));
    // The last lit segment is past 70 % of the bar: yellow turning orange.
    EXPECT_EQ(meter.grab().toImage().pixelColor(3 + 4 * 23 + 1, HEIGHT / 2), QColor(255, 126, 0));
}

TEST(LevelMeterTest, NoMaximumLightsNothing)
{
    for (const int maxValue : {0, -10})
    {
        LevelMeter meter(100);
        meter.setFixedSize(WIDTH, HEIGHT);
        // Gives the meter a level of 50 first, so that it is the missing maximum that turns the
        // segments off.
        meter.setLevel(100);
        meter.setMaxValue(maxValue);
        EXPECT_EQ(meter.litSegments(), 0) << maxValue;
        EXPECT_EQ(litInPicture(meter), firstLit(0)) << maxValue;
    }
}

} // namespace
