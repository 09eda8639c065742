/*
 * Checks a spin box whose steps land on multiples of the single step instead of adding it to the
 * value.
 */
#include "toolkit/editors/round_box.h"

#include <gtest/gtest.h>

namespace {

TEST(RoundBoxTest, StepsToTheNextMultipleAboveOrBelow)
{
    struct Case
    {
        int step, minimum, maximum, start, steps, expected;
    };
    // From 12 with step 5, up gives 15 and down gives 10. Only the direction counts: three steps
    // up from 10 also give 15. A step of 0 changes nothing.
    const Case cases[] = {
        {5, -100, 100, 12, 1, 15},     {5, -100, 100, 12, -1, 10}, {5, -100, 100, 10, -1, 5},
        {5, -100, 100, 10, 3, 15},     {5, -100, 100, -3, 1, 0},   {5, -100, 100, 0, -1, -5},
        {5, -100, 100, -3, -1, -5},    {5, -100, 100, -10, 1, -5}, {5, -100, 100, 98, 1, 100},
        {5, -100, 100, -98, -1, -100}, {0, -100, 100, 12, 1, 12},  {0, -100, 100, 12, -1, 12},
        {5, 7, 7, 7, -1, 7},           {5, 7, 7, 7, 1, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "step " << c.step << " from " << c.start << " by " << c.steps);
        RoundBox box(nullptr, "round");
        // The range comes before the value, which setValue() clamps to it.
        box.setRange(c.minimum, c.maximum);
        box.setSingleStep(c.step);
        box.setValue(c.start);
        box.stepBy(c.steps);
        EXPECT_EQ(box.value(), c.expected);
        EXPECT_EQ(box.objectName(), QStringLiteral("round"));
    }
}

} // namespace
