/*
 * Checks that a spin box reports its text and its value once for each edit, whether typed, stepped
 * or set from code. Signal spies record both signals, and their first arguments are gathered into
 * lists so that a whole sequence can be compared at once.
 */
#include "toolkit/editors/spinbox.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace {

QList<QVariant> firstArguments(const QSignalSpy& spy)
{
    QList<QVariant> values;
    for (const QList<QVariant>& call : spy)
        values.append(call.at(0));
    return values;
}

TEST(SpinBoxTest, EachKeystrokeReportsTextAndValueOnce)
{
    SpinBox box(-10, 100, 5);
    // Typing then replaces the shown number, so the first key gives "4".
    box.selectAll();
    QSignalSpy texts(&box, &QSpinBox::textChanged);
    QSignalSpy values(&box, &QSpinBox::valueChanged);

    QTest::keyClicks(&box, QStringLiteral("42"));
    QTest::keyClick(&box, Qt::Key_Return);

    // Return adds no report of its own, as the last key has already reported "42".
    EXPECT_EQ(firstArguments(texts), (QList<QVariant>{QStringLiteral("4"), QStringLiteral("42")}));
    EXPECT_EQ(firstArguments(values), (QList<QVariant>{4, 42}));
    EXPECT_EQ(box.value(), 42);
}

// Edits that do not change the number still report it; an emptied text
// reports the text alone.
TEST(SpinBoxTest, ReportsEditsThatKeepTheValue)
{
    SpinBox box(0, 100, 1);
    box.setValue(7);
    QSignalSpy texts(&box, &QSpinBox::textChanged);
    QSignalSpy values(&box, &QSpinBox::valueChanged);

    // With the cursor at the start, the 0 turns "7" into "07", a new text for the same number.
    QTest::keyClick(&box, Qt::Key_Home);
    QTest::keyClick(&box, Qt::Key_0);
    box.selectAll();
    QTest::keyClick(&box, Qt::Key_Backspace);

    EXPECT_EQ(firstArguments(texts), (QList<QVariant>{QStringLiteral("07"), QString()}));
    EXPECT_EQ(firstArguments(values), (QList<QVariant>{7}));
}

TEST(SpinBoxTest, SteppingAndSettingReportOnce)
{
    SpinBox box(0, 100, 5);
    QSignalSpy texts(&box, &QSpinBox::textChanged);
    QSignalSpy values(&box, &QSpinBox::valueChanged);

    // From 0, one step of 5 gives 5.
    box.stepUp();
    box.setValue(50);

    EXPECT_EQ(firstArguments(texts), (QList<QVariant>{QStringLiteral("5"), QStringLiteral("50")}));
    EXPECT_EQ(firstArguments(values), (QList<QVariant>{5, 50}));
}

} // namespace
