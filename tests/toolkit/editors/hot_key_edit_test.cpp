/*
 * Checks an edit that turns key presses and releases into one key combination, available as text
 * and as a QKeySequence. What it records depends on the order of the events, so a table of key
 * steps is played into a fresh edit for each case. The other tests cover the change signal, loss
 * of focus and setting a combination from code.
 */
#include "toolkit/editors/hot_key_edit.h"

#include <gtest/gtest.h>

#include <vector>

#include <QCoreApplication>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

enum Stroke
{
    PRESS,
    RELEASE,
    CLICK
};

struct KeyStep
{
    Stroke stroke;
    Qt::Key key;
};

struct SequenceCase
{
    const char* name;
    std::vector<KeyStep> steps;
    // Expected from both hotKey() and text(); empty when nothing is recorded.
    const char* shown;
};

// A CLICK passes both conditions and so becomes a press followed by a release. The events carry no
// modifier flags, so a held modifier is known only from its own press.
void play(HotKeyEdit* edit, const std::vector<KeyStep>& steps)
{
    for (const KeyStep& step : steps)
    {
        if (step.stroke != RELEASE)
            QTest::keyPress(edit, step.key);
        if (step.stroke != PRESS)
            QTest::keyRelease(edit, step.key);
    }
}

class HotKeyEditSequenceTest : public ::testing::TestWithParam<SequenceCase>
{};

TEST_P(HotKeyEditSequenceTest, RecordsTheCombination)
{
    HotKeyEdit edit;
    play(&edit, GetParam().steps);
    EXPECT_EQ(edit.hotKey().toString(), QString::fromLatin1(GetParam().shown));
    EXPECT_EQ(edit.text(), QString::fromLatin1(GetParam().shown));
}

// A key without Ctrl or Alt gets Alt, and Shift does not count: Shift then B gives Alt+B.
// Releasing Ctrl after A leaves Ctrl+A in place. A second key replaces the first instead of adding
// a second chord.
INSTANTIATE_TEST_SUITE_P(
    Keys, HotKeyEditSequenceTest,
    ::testing::Values(
        SequenceCase{"KeyAloneGetsAlt", {{CLICK, Qt::Key_A}}, "Alt+A"},
        SequenceCase{"CtrlHeld", {{PRESS, Qt::Key_Control}, {CLICK, Qt::Key_A}, {RELEASE, Qt::Key_Control}}, "Ctrl+A"},
        SequenceCase{
            "ModifiersAddUp", {{PRESS, Qt::Key_Control}, {PRESS, Qt::Key_Alt}, {CLICK, Qt::Key_F5}}, "Ctrl+Alt+F5"},
        SequenceCase{"ShiftIsIgnored", {{CLICK, Qt::Key_Shift}}, ""},
        SequenceCase{"ShiftDoesNotCount", {{PRESS, Qt::Key_Shift}, {CLICK, Qt::Key_B}}, "Alt+B"},
        SequenceCase{"BackspaceClears", {{PRESS, Qt::Key_Control}, {CLICK, Qt::Key_A}, {CLICK, Qt::Key_Backspace}}, ""},
        SequenceCase{"NewKeyReplacesOld", {{CLICK, Qt::Key_A}, {CLICK, Qt::Key_B}}, "Alt+B"}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

TEST(HotKeyEditTest, ReportsEachChangeOnce)
{
    HotKeyEdit edit;
    QSignalSpy changes(&edit, &HotKeyEdit::hotKeyChanged);

    QTest::keyClick(&edit, Qt::Key_A);
    // Neither the Shift click nor the extra release of A alters the combination, so the count
    // stays at one.
    QTest::keyClick(&edit, Qt::Key_Shift);
    QTest::keyRelease(&edit, Qt::Key_A);

    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<QKeySequence>(), QKeySequence(Qt::ALT | Qt::Key_A));
}

TEST(HotKeyEditTest, LeavingWithTabDropsModifiersOnly)
{
    for (const Qt::FocusReason reason : {Qt::TabFocusReason, Qt::MouseFocusReason})
    {
        HotKeyEdit edit;
        QSignalSpy focus(&edit, &HotKeyEdit::focusChanged);
        QTest::keyPress(&edit, Qt::Key_Control);
        // The text for a held modifier is not spelled out here but remembered, to be compared
        // after the focus has left.
        const QString heldCtrl = edit.text();
        ASSERT_FALSE(heldCtrl.isEmpty());

        QFocusEvent out(QEvent::FocusOut, reason);
        // The event is sent directly, so the edit needs no shown or active window.
        QCoreApplication::sendEvent(&edit, &out);

        // Tab wipes a combination that has modifiers but no key yet, while a mouse click elsewhere
        // leaves it standing.
        EXPECT_EQ(edit.text(), reason == Qt::TabFocusReason ? QString() : heldCtrl) << reason;
        ASSERT_EQ(focus.size(), 1);
        EXPECT_FALSE(focus.at(0).at(0).toBool());
    }

    // Once a key completes the combination, leaving with Tab keeps it.
    HotKeyEdit recorded;
    QTest::keyPress(&recorded, Qt::Key_Control);
    QTest::keyClick(&recorded, Qt::Key_A);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&recorded, &out);
    EXPECT_EQ(recorded.text(), QStringLiteral("Ctrl+A"));
}

TEST(HotKeyEditTest, SetHotKeyShowsItAndTextSlotIsIgnored)
{
    HotKeyEdit edit;
    QSignalSpy changes(&edit, &HotKeyEdit::hotKeyChanged);
    const QKeySequence key(Qt::CTRL | Qt::Key_F2);

    edit.setHotKey(key);
    // Setting the same combination again must not signal a second time.
    edit.setHotKey(key);
    edit.setText(QStringLiteral("typed over"));

    EXPECT_EQ(edit.text(), QStringLiteral("Ctrl+F2"));
    EXPECT_EQ(changes.size(), 1);
    // The size hint must leave room for the four modifier names together.
    EXPECT_GT(edit.sizeHint().width(), edit.fontMetrics().horizontalAdvance(QStringLiteral("Meta+Ctrl+Alt+Shift")));
}

} // namespace
