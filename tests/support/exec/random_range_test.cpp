#include "support/exec/random_range.h"

#include <gtest/gtest.h>

#include <set>

TEST(RandomRangeTest, DrawsCoverTheRangeFromLowToLowPlusSpan)
{
    constexpr int kDraws = 2000;
    std::set<int> seen;
    for (int draw = 0; draw < kDraws; ++draw)
    {
        const int value = randomInRange(8, 4);
        ASSERT_GE(value, 8);
        ASSERT_LE(value, 12);
        seen.insert(value);
    }
    // Rounding gives the ends half the share of the inner values; 2000 draws
    // reach every value of so small a range.
    EXPECT_EQ((std::set<int>{8, 9, 10, 11, 12}), seen);
    EXPECT_EQ(5, randomInRange(5, 0));
}
