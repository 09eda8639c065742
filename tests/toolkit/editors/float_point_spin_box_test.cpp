/*
 * Checks a spin box that stores a real number as an integer scaled by a power of ten and also
 * keeps the unrounded number it was last given. value() returns the kept number until a change
 * event, a step, typed text or new decimals drop it; from then on the result comes from the
 * integer. The tests set the decimals before the range, because the limits are stored already
 * scaled.
 */
#include "toolkit/editors/float_point_spin_box.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTest>

namespace {

constexpr double RANGE = 1000.0;

// Sends the event without really changing the enabled state. sendEvent() delivers it at once and
// does not take ownership, so it can live on the stack.
void sendChangeEvent(QWidget* widget)
{
    QEvent change(QEvent::EnabledChange);
    QCoreApplication::sendEvent(widget, &change);
}

struct SetValueCase
{
    const char* name;
    int decimals;
    double set;
    // The scaled integer held by the QSpinBox base.
    int integer;
    const char* text;
    double before; // value() until a change event
    double after;  // value() after it
};

class FloatPointSpinBoxSetValueTest : public ::testing::TestWithParam<SetValueCase>
{};

TEST_P(FloatPointSpinBoxSetValueTest, KeepsTheNumberUntilAChangeEvent)
{
    const SetValueCase& c = GetParam();
    FloatPointSpinBox box;
    box.setDecimals(c.decimals);
    box.setMinValue(-RANGE);
    box.setMaxValue(RANGE);

    box.setValue(c.set);

    // The qualified call reads the base's integer, as the plain value() gives the real number.
    EXPECT_EQ(box.QSpinBox::value(), c.integer);
    EXPECT_EQ(box.text(), QString::fromLatin1(c.text));
    EXPECT_DOUBLE_EQ(box.value(), c.before);
    sendChangeEvent(&box);
    EXPECT_DOUBLE_EQ(box.value(), c.after);
}

// With two decimals, 2.345 scales to 234.5 and rounds to 235, shown as 2.35, while value() still
// gives 2.345. With one decimal, -0.25 scales to -2.5 and goes up to -2. The last argument
// supplies the test names, which must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Values, FloatPointSpinBoxSetValueTest,
    ::testing::Values(SetValueCase{"RoundedToTheDecimals", 2, 2.345, 235, "2.35", 2.345, 2.35},
                      // Beyond 5 decimals the scale stays 10^5 but the text shows them all.
                      SetValueCase{"ScaleStopsAtFiveDecimals", 7, 1.5, 150000, "1.5000000", 1.5, 1.5},
                      // Negative halves round upward.
                      SetValueCase{"NegativeHalfRoundsUp", 1, -0.25, -2, "-0.2", -0.25, -0.2},
                      SetValueCase{"NegativeHalfRoundsUpToZero", 0, -0.5, 0, "0", -0.5, 0.0},
                      SetValueCase{"NegativeHalfRoundsUpToMinusTwo", 0, -2.5, -2, "-2", -2.5, -2.0},
                      // Out of range numbers are clamped before they are kept.
                      SetValueCase{"ClampedToTheMaximum", 1, 5000.0, 10000, "1000.0", 1000.0, 1000.0},
                      SetValueCase{"ClampedToTheMinimum", 1, -5000.0, -10000, "-1000.0", -1000.0, -1000.0}),
    [](const ::testing::TestParamInfo<SetValueCase>& info) { return std::string(info.param.name); });

TEST(FloatPointSpinBoxTest, ToIntRoundsHalvesUpwardAndStaysInRange)
{
    FloatPointSpinBox box;
    box.setDecimals(0);
    // With no decimals the scale is 1, so x is rounded as it stands. Numbers beyond the int range
    // stop at its ends, and a NaN gives 0.
    const struct
    {
        double x;
        int expected;
    } cases[] = {{-0.5, 0},
                 {-0.6, -1},
                 {-2.5, -2},
                 {2.5, 3},
                 {-2147483648.0, INT_MIN},
                 {1e12, INT_MAX},
                 {-1e12, INT_MIN},
                 {2147483647.4, INT_MAX},
                 {std::nan(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(box.toInt(c.x), c.expected) << c.x;

    box.setDecimals(2);
    // Here -0.005 scales to -0.5, a negative half, which goes up to 0.
    EXPECT_EQ(box.toInt(-0.005), 0);
    EXPECT_EQ(box.scale(), 100);
    box.setDecimals(-1);
    // A negative count of decimals gives the same scale as five of them.
    EXPECT_EQ(box.scale(), 100000);
}

TEST(FloatPointSpinBoxTest, RangeIsKeptScaled)
{
    FloatPointSpinBox box;
    box.setDecimals(2);
    box.setMinValue(-1.234);
    box.setMaxValue(5.676);
    // The limits are rounded like values: -123.4 becomes -123 and 567.6 becomes 568. Reading them
    // back gives the rounded limit, not the one passed in.
    EXPECT_EQ(box.minimum(), -123);
    EXPECT_EQ(box.maximum(), 568);
    EXPECT_DOUBLE_EQ(box.minValue(), -1.23);
    EXPECT_DOUBLE_EQ(box.maxValue(), 5.68);
}

// The kept number must not outlive the integer it was set with.
TEST(FloatPointSpinBoxTest, StepsAndNewDecimalsDropTheKeptNumber)
{
    FloatPointSpinBox box;
    box.setDecimals(2);
    box.setMaxValue(RANGE);

    box.setValue(2.345);
    box.stepUp();
    // The step counts from the integer 235, so the result is 2.36 and not 2.345 + 0.01.
    EXPECT_EQ(box.QSpinBox::value(), 236);
    EXPECT_DOUBLE_EQ(box.value(), 2.36);

    box.setValue(2.345);
    box.setDecimals(3);
    // New decimals do not rescale the integer: 235 now reads as 0.235.
    EXPECT_EQ(box.text(), QStringLiteral("0.235"));
    EXPECT_DOUBLE_EQ(box.value(), 0.235);
}

TEST(FloatPointSpinBoxTest, TypedTextIsReadAsADoubleAndRounded)
{
    FloatPointSpinBox box;
    box.setDecimals(2);
    box.setMaxValue(RANGE);
    box.setValue(1.234);

    // The selection makes the typed text replace the shown number instead of adding to it.
    box.selectAll();
    QTest::keyClicks(&box, QStringLiteral("2.35"));
    QTest::keyClick(&box, Qt::Key_Return);

    EXPECT_EQ(box.QSpinBox::value(), 235);
    EXPECT_DOUBLE_EQ(box.value(), 2.35);
    EXPECT_EQ(box.text(), QStringLiteral("2.35"));
}

} // namespace
