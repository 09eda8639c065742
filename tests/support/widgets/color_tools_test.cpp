/*
 * Checks that an amount is subtracted from red, green and blue, and that a negative amount
 * brightens.
 */
#include "support/widgets/color_tools.h"

#include <gtest/gtest.h>

TEST(ColorToolsTest, DarkerColorLowersEachComponentWithinRange)
{
    struct Case
    {
        QColor color;
        int amount;
        QColor expected;
    };
    // Results are held within 0 to 255: 10 - 20 gives 0 and 240 + 20 gives 255. Alpha comes out as
    // 255 even when the input had 40.
    const Case cases[] = {
        {QColor(10, 200, 255), 20, QColor(0, 180, 235, 255)},
        {QColor(10, 200, 255, 40), 0, QColor(10, 200, 255, 255)},
        {QColor(10, 200, 240), -20, QColor(30, 220, 255, 255)},
        {QColor(255, 255, 255), 300, QColor(0, 0, 0, 255)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, darkerColor(c.color, c.amount))
            << c.color.name(QColor::HexArgb).toStdString() << " by " << c.amount;
}
