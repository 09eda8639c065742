/*
 * Checks editors that are laid over an owner window and delete themselves when they close. A
 * QPointer follows each editor and turns null once it is gone; since closing only posts the
 * deletion, the tests deliver the deferred deletes before they look. The text editor reports its
 * text on closing, the combo box must survive the focus loss caused by its own list, and the
 * button editor must tell focus moving between its children from focus leaving it.
 */
#include "toolkit/editors/inline_editors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QTest>
#include <chrono>

#include "common/wait_until.h"

namespace {

// The editor shows from a timer: a bound only against a hang, however late a
// busy machine runs the timer.
const int kShowLimitMs = kHangBoundMs;

// The null receiver covers the pending deletions of all objects. Without this call a closed editor
// would still exist when the test checks its pointer.
void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the focus-out handling with a chosen reason. The real focus does not move, so no active
// window is needed.
void sendFocusOut(QWidget* widget, Qt::FocusReason reason)
{
    QFocusEvent event(QEvent::FocusOut, reason);
    QCoreApplication::sendEvent(widget, &event);
}

// A shown window the editors are laid over.
class InlineEditorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner.resize(300, 100);
        owner.show();
    }

    QWidget owner;
};

enum class CloseBy
{
    Escape,
    Return,
    FocusOut
};

TEST_F(InlineEditorsTest, InlineEditorReportsTheTextWhicheverWayItCloses)
{
    for (CloseBy closing : {CloseBy::Escape, CloseBy::Return, CloseBy::FocusOut})
    {
        // The editor lives on the heap because it deletes itself on closing.
        QPointer<InlineEditor> editor = new InlineEditor(PropID{42}, QStringLiteral("ab"), &owner, "editor");
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(editor->testAttribute(Qt::WA_DeleteOnClose));
        EXPECT_TRUE(editor->windowFlags() & Qt::FramelessWindowHint);
        QList<std::pair<qint64, QString>> reports;
        // textChanged is overloaded, and qOverload picks the signal that carries the id.
        QObject::connect(editor.data(), qOverload<PropID, const QString&>(&InlineEditor::textChanged),
                         [&reports](PropID id, const QString& text) {
                             reports.append({id.value, text});
                         });
        QTest::keyClicks(editor, QStringLiteral("c"));
        // Typing alone reports nothing; the text is sent when the editor closes.
        EXPECT_TRUE(reports.isEmpty());

        if (closing == CloseBy::Escape)
            QTest::keyClick(editor, Qt::Key_Escape);
        else if (closing == CloseBy::Return)
            QTest::keyClick(editor, Qt::Key_Return);
        else
            sendFocusOut(editor, Qt::MouseFocusReason);
        runDeferredDeletes();

        EXPECT_TRUE(editor.isNull());
        // Closing can itself take the focus away, and that must not lead to a second report.
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].first, 42);
        EXPECT_EQ(reports[0].second, QStringLiteral("abc")) << "Escape keeps the text too";
    }
}

TEST_F(InlineEditorsTest, InlineComboBoxStaysOpenForItsOwnList)
{
    const struct
    {
        // Qt::Key_unknown marks a row that sends a focus-out with the given reason instead of a
        // key.
        Qt::Key key;
        Qt::FocusReason reason;
        bool closes;
    } cases[] = {
        {Qt::Key_Escape, Qt::OtherFocusReason, true},
        {Qt::Key_Return, Qt::OtherFocusReason, true},
        {Qt::Key_unknown, Qt::PopupFocusReason, false},
        {Qt::Key_unknown, Qt::MouseFocusReason, true},
    };
    for (const auto& example : cases)
    {
        QPointer<InlineComboBox> combo = new InlineComboBox(&owner, "combo");
        EXPECT_EQ(combo->objectName(), "combo");
        EXPECT_TRUE(combo->isVisible());
        if (example.key != Qt::Key_unknown)
            QTest::keyClick(combo, example.key);
        else
            sendFocusOut(combo, example.reason);
        runDeferredDeletes();
        EXPECT_EQ(combo.isNull(), example.closes) << example.key << " " << example.reason;
        // Removes the combo box that stayed open. For the closed ones the pointer is null, and
        // deleting null does nothing.
        delete combo;
    }
}

TEST_F(InlineEditorsTest, ButtonEditorIsBuiltAndShowsShortlyAfter)
{
    QPointer<InlineButtonEditor> editor = new InlineButtonEditor(&owner, "button editor");
    ProxyEditor* line = editor->lineEdit();
    ProxyButton* button = editor->button();
    EXPECT_EQ(line->objectName(), "inline button editor lineedit");
    EXPECT_EQ(button->objectName(), "inline button editor pushbutton");
    EXPECT_EQ(button->text(), "...");
    EXPECT_EQ(line->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(line->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(line->sizePolicy().horizontalStretch(), 1);
    // Focus given to the editor as a whole goes on to its line edit.
    EXPECT_EQ(editor->focusProxy(), line);
    // The editor shows from a timer, so the event loop has to run before it can be visible.
    EXPECT_TRUE(QTest::qWaitFor([&editor] { return editor->isVisible(); }, kShowLimitMs));

    QTest::keyClick(editor, Qt::Key_A);
    runDeferredDeletes();
    ASSERT_FALSE(editor.isNull()) << "other keys are taken without closing";
    QTest::keyClick(editor, Qt::Key_Return);
    runDeferredDeletes();
    EXPECT_TRUE(editor.isNull());
}

TEST_F(InlineEditorsTest, ButtonEditorClosesWhenTheFocusLeavesUnlessTold)
{
    QLineEdit elsewhere(&owner);
    elsewhere.show();
    for (bool focusClose : {true, false})
    {
        QPointer<InlineButtonEditor> editor = new InlineButtonEditor(&owner, "button editor");
        if (!focusClose)
            editor->disableFocusClose();
        EXPECT_EQ(editor->closesOnFocusOut(), focusClose);

        // The first event may already close the editor, but its deletion waits for
        // runDeferredDeletes(), so button() can still be called on the next line.
        sendFocusOut(editor->lineEdit(), Qt::MouseFocusReason);
        sendFocusOut(editor->button(), Qt::TabFocusReason);
        runDeferredDeletes();

        EXPECT_EQ(editor.isNull(), focusClose);
        // With focus closing disabled the editor is still there and has to be removed by hand.
        delete editor;
    }
}

TEST_F(InlineEditorsTest, ButtonEditorStaysOpenWhileTheFocusMovesInside)
{
    owner.activateWindow();
    // This test moves the real focus, which works only in an active window.
    if (!QTest::qWaitForWindowActive(&owner))
        GTEST_SKIP() << "the platform activates no window";
    QPointer<InlineButtonEditor> editor = new InlineButtonEditor(&owner, "button editor");
    ASSERT_TRUE(QTest::qWaitFor([&editor] { return editor->isVisible(); }, kShowLimitMs));
    editor->lineEdit()->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), editor->lineEdit());

    // The line edit now gets a real focus-out, but the focus stays within the editor, which must
    // not close.
    editor->button()->setFocus(Qt::MouseFocusReason);
    runDeferredDeletes();
    ASSERT_FALSE(editor.isNull()) << "a click on the button must reach it";

    // Being a local, this widget is destroyed before the owner and takes itself off the owner's
    // children, so it is not deleted twice.
    QLineEdit elsewhere(&owner);
    elsewhere.show();
    elsewhere.setFocus(Qt::MouseFocusReason);
    runDeferredDeletes();
    EXPECT_TRUE(editor.isNull());
}

TEST_F(InlineEditorsTest, ButtonEditorDeletedWhileAChildHasTheFocus)
{
    // Qt takes the focus from a child while the editor is half destroyed; the
    // child's focus-out handler must not see the editor then.
    owner.activateWindow();
    if (!QTest::qWaitForWindowActive(&owner))
        GTEST_SKIP() << "the platform activates no window";
    for (bool onButton : {false, true})
    {
        QPointer<InlineButtonEditor> editor = new InlineButtonEditor(&owner, "button editor");
        ASSERT_TRUE(QTest::qWaitFor([&editor] { return editor->isVisible(); }, kShowLimitMs));
        // The two children have different pointer types; the cast gives both branches the common
        // type QWidget*.
        QWidget* child = onButton ? static_cast<QWidget*>(editor->button()) : editor->lineEdit();
        child->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), child);

        // Deletes at once instead of through close(), so the destructor runs while the child still
        // has the focus.
        delete editor.data();
        EXPECT_EQ(QApplication::focusWidget(), nullptr);
    }
}

} // namespace
