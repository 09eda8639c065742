/*
 * Checks a line edit that carries an action button at its left and right side. The fixture puts
 * the edit and a plain second line edit into one key-recording window, so a test can move the
 * focus between the two and see which keys the edit leaves alone. The tests change text, modes,
 * pixmaps, focus and size, then read back button visibility, geometry, text margins and signals.
 * Button width and text margin go together: the margin is the pixmap width plus 2 while the button
 * shows and 0 while it is hidden.
 */
#include "toolkit/editors/action_button_line_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// Width and height differ so that a swapped pair fails the size and geometry checks. The expected
// button width is 12 + 2 = 14.
constexpr int PIXMAP_WIDTH = 12;
constexpr int PIXMAP_HEIGHT = 10;
constexpr int EDIT_WIDTH = 200;

QPixmap testPixmap()
{
    QPixmap pixmap(PIXMAP_WIDTH, PIXMAP_HEIGHT);
    // A new QPixmap holds undefined pixels, and the paint test looks for exactly this red.
    pixmap.fill(Qt::red);
    return pixmap;
}

// Records the keys the edit leaves to its parent.
class KeyWindow : public QWidget
{
public:
    QList<int> keys;

protected:
    // The event stays accepted and the base is not called, so a key is recorded once and goes no
    // further.
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

class ActionButtonsLineEditTest : public ::testing::Test
{
protected:
    ActionButtonsLineEditTest()
    {
        // The window is the parent of both edits: it deletes them, and key events they ignore
        // travel up to it.
        edit = new ActionButtonsLineEdit(&window);
        other = new QLineEdit(&window);
        edit->setGeometry(0, 0, EDIT_WIDTH, 24);
        other->setGeometry(0, 30, EDIT_WIDTH, 24);
    }
    // Real focus changes need an active window. A failed assertion in here returns from this
    // helper alone, so the calling test still goes on.
    void showActive()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    KeyWindow window;
    ActionButtonsLineEdit* edit;
    QLineEdit* other;
};

TEST_F(ActionButtonsLineEditTest, ButtonModesFollowTheText)
{
    struct Case
    {
        int mode;
        // The expected state for an empty edit comes first, then the state once it holds text.
        bool visibleEmpty, enabledEmpty, visibleWithText, enabledWithText;
    };
    const Case cases[] = {
        {ActionButton::FIXED, true, true, true, true},
        {ActionButton::VISIBLE_WITH_TEXT, false, true, true, true},
        {ActionButton::ENABLED_WITH_TEXT, true, false, true, true},
    };
    // isVisible() is true only while the parents are shown too, so the window has to come first.
    window.show();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        edit->clear();
        edit->setRightMode(c.mode);
        ActionButton* button = edit->rightButton();
        EXPECT_EQ(edit->rightMode(), c.mode);
        EXPECT_EQ(button->isVisible(), c.visibleEmpty);
        EXPECT_EQ(button->isEnabled(), c.enabledEmpty);
        edit->setText(QStringLiteral("x"));
        EXPECT_EQ(button->isVisible(), c.visibleWithText);
        EXPECT_EQ(button->isEnabled(), c.enabledWithText);
        // Back in FIXED mode, the button no longer reacts when the next round clears the text.
        // Showing and enabling it then gives the next case the same start, whatever this mode left
        // behind.
        edit->rightButton()->setMode(ActionButton::FIXED);
        button->show();
        button->setEnabled(true);
    }
}

// The right margin makes room for the button while it shows and goes back to
// the edit's own margin when it hides, also before the edit is ever shown.
TEST_F(ActionButtonsLineEditTest, MarginsAndPlacementFollowAVisibleWithTextButton)
{
    edit->setRightPixmap(testPixmap());
    edit->setRightMode(ActionButton::VISIBLE_WITH_TEXT);
    // The pixmap is set, but the edit is empty and the button hidden, so no room is taken yet.
    EXPECT_EQ(edit->textMargins().right(), 0);

    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_EQ(edit->text(), QStringLiteral("a"));
    // The window is not shown yet, so isVisible() would be false in any case. isHidden() tells
    // whether the button itself was hidden.
    EXPECT_FALSE(edit->rightButton()->isHidden());
    EXPECT_EQ(edit->textMargins().right(), PIXMAP_WIDTH + 2);
    // The button sits at the right edge over the full height: x is 200 - 14 = 186.
    EXPECT_EQ(edit->rightButton()->geometry(), QRect(EDIT_WIDTH - PIXMAP_WIDTH - 2, 0, PIXMAP_WIDTH + 2, 24));

    edit->resize(EDIT_WIDTH + 50, 30);
    // Qt holds back the resize event of a hidden widget until it is shown, so the new place can be
    // checked only after this. It is x = 250 - 14 = 236 with height 30.
    window.show();
    EXPECT_EQ(edit->rightButton()->geometry(), QRect(EDIT_WIDTH + 50 - PIXMAP_WIDTH - 2, 0, PIXMAP_WIDTH + 2, 30));

    edit->clear();
    EXPECT_TRUE(edit->rightButton()->isHidden());
    EXPECT_EQ(edit->textMargins().right(), 0);
    EXPECT_EQ(edit->textMargins().left(), 0);
}

TEST_F(ActionButtonsLineEditTest, LeftPixmapTakesTheLeftMarginAndPaintsCentred)
{
    edit->setLeftPixmap(testPixmap());
    EXPECT_EQ(edit->leftPixmap().size(), QSize(PIXMAP_WIDTH, PIXMAP_HEIGHT));
    EXPECT_EQ(edit->leftButton()->property("pixmap").value<QPixmap>().size(), QSize(PIXMAP_WIDTH, PIXMAP_HEIGHT));
    EXPECT_EQ(edit->textMargins().left(), PIXMAP_WIDTH + 2);
    EXPECT_EQ(edit->leftButton()->geometry(), QRect(0, 0, PIXMAP_WIDTH + 2, 24));
    EXPECT_TRUE(edit->rightPixmap().isNull());

    // 14 x 24: the centre (6, 11) puts the 12 x 10 pixmap at (1, 7).
    const QImage image = edit->leftButton()->grab().toImage();
    // The drawn area runs from x 1 to 12 and from y 7 to 16, so these two points are its opposite
    // corners. The next two points lie one pixel outside them and must not be red.
    EXPECT_EQ(image.pixelColor(1, 7), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(12, 16), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(13, 17), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(0, 6), QColor(Qt::red));
}

TEST_F(ActionButtonsLineEditTest, ShownWhenIdleButtonFollowsFocusAndText)
{
    showActive();
    // The focus goes elsewhere first, so the edit is both empty and unfocused when the mode is
    // set.
    other->setFocus(Qt::OtherFocusReason);
    edit->setLeftMode(ActionButton::SHOWN_WHEN_IDLE);
    ActionButton* button = edit->leftButton();
    EXPECT_TRUE(button->isVisible());

    edit->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(edit->textMargins().left(), 0);

    QTest::keyClicks(edit, QStringLiteral("ab"));
    other->setFocus(Qt::OtherFocusReason);
    // Losing the focus is not enough to bring the button back while the edit holds text.
    EXPECT_FALSE(button->isVisible());

    edit->clear();
    EXPECT_TRUE(button->isVisible());
    // No pixmap was set here, so the margin is 0 + 2.
    EXPECT_EQ(edit->textMargins().left(), 2);
}

// Escape and Down are signalled and still handed to the line edit, which
// leaves them to the parent.
TEST_F(ActionButtonsLineEditTest, EscapeAndDownAreSignalledAndPassedOn)
{
    QSignalSpy escapes(edit, &ActionButtonsLineEdit::escapePressed);
    QSignalSpy downs(edit, &ActionButtonsLineEdit::downKeyPressed);
    edit->setText(QStringLiteral("abc"));

    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(edit, Qt::Key_Down);
    // The edit uses Backspace itself, so this key must be missing from the window's list while the
    // two before it are there.
    QTest::keyClick(edit, Qt::Key_Backspace);

    EXPECT_EQ(escapes.count(), 1);
    EXPECT_EQ(downs.count(), 1);
    EXPECT_EQ(window.keys, (QList<int>{Qt::Key_Escape, Qt::Key_Down}));
    EXPECT_EQ(edit->text(), QStringLiteral("ab"));
}

TEST_F(ActionButtonsLineEditTest, ButtonClicksAndToolTips)
{
    window.show();
    edit->setLeftPixmap(testPixmap());
    edit->setRightPixmap(testPixmap());
    edit->setLeftToolTip(QStringLiteral("search"));
    edit->setRightToolTip(QStringLiteral("clear"));
    QSignalSpy lefts(edit, &ActionButtonsLineEdit::leftButtonClicked);
    QSignalSpy rights(edit, &ActionButtonsLineEdit::rightButtonClicked);

    // Two clicks on the right against one on the left make swapped signals show up in the counts.
    QTest::mouseClick(edit->rightButton(), Qt::LeftButton);
    QTest::mouseClick(edit->rightButton(), Qt::LeftButton);
    QTest::mouseClick(edit->leftButton(), Qt::LeftButton);

    EXPECT_EQ(rights.count(), 2);
    EXPECT_EQ(lefts.count(), 1);
    EXPECT_EQ(edit->leftToolTip(), QStringLiteral("search"));
    EXPECT_EQ(edit->rightToolTip(), QStringLiteral("clear"));
    // Without a focus policy, a click on the button leaves the focus where it was.
    EXPECT_EQ(edit->rightButton()->focusPolicy(), Qt::NoFocus);
}

} // namespace
