/*
 * Checks a layout that puts a small picture at an offset inside a fitted area, and lets the mouse
 * drag it there. The first fixture calls setGeometry() directly and compares the picture's
 * rectangle and the offset. The second shows a real window and sends mouse events to the picture.
 * After each event it delivers the posted events, so that the layout has caught up before the test
 * looks or computes the next position.
 */
#include "toolkit/layouts/pip_layout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "fakes/captured_qt_warnings.h"

namespace {

// Ratio 2 with margins of 5 fits 210 x 60 as 100 x 50 at (55, 5); a size
// ratio of 0.25 makes the picture 25 x 12 there.
class PIPLayoutTest : public ::testing::Test
{
protected:
    PIPLayoutTest() { picture_->show(); }

    QWidget owner_;
    // Both pointers belong to owner_, which deletes them; it is declared first because they need
    // it when they are made.
    QWidget* picture_ = new QWidget(&owner_);
    PIPLayout* layout_ = new PIPLayout(picture_, &owner_, 0.25, 2);
};

TEST_F(PIPLayoutTest, PlacesThePictureAtTheOffset)
{
    layout_->setGeometry(QRect(0, 0, 210, 60));
    EXPECT_EQ(picture_->geometry(), QRect(55, 5, 25, 12));

    layout_->setOffset(3, 4);
    layout_->setGeometry(QRect(0, 0, 210, 60));
    // The offset counts from the corner of the fitted area: 55 + 3 and 5 + 4.
    EXPECT_EQ(picture_->geometry(), QRect(58, 9, 25, 12));
    EXPECT_EQ(layout_->offset(), QPoint(3, 4));
}

TEST_F(PIPLayoutTest, RescalesTheOffsetWithThePicture)
{
    layout_->setGeometry(QRect(0, 0, 210, 60));
    layout_->setOffset(10, 10);
    layout_->setGeometry(QRect(0, 0, 210, 60));

    layout_->setGeometry(QRect(0, 0, 410, 110));

    // The new area is 200 x 100 at (105, 5), so the picture grows from 25 x 12 to 50 x 25. The
    // offset follows: 10 x 50 / 25 = 20, and 10 x 25 / 12 = 20.8 is cut to 20.
    EXPECT_EQ(layout_->offset(), QPoint(20, 20));
    EXPECT_EQ(picture_->geometry(), QRect(125, 25, 50, 25));
}

// A picture 1 pixel wide and 0 high has no height to scale by: only x is
// rescaled.
TEST_F(PIPLayoutTest, KeepsTheCoordinateWhoseOldExtentIsZero)
{
    // Inside the margins the width is 4, so the area is 4 x 2 and a quarter of it 1 x 0.
    layout_->setGeometry(QRect(0, 0, 14, 100));
    layout_->setOffset(4, 4);
    layout_->setGeometry(QRect(0, 0, 14, 100));
    ASSERT_EQ(picture_->geometry(), QRect(9, 9, 1, 0));

    layout_->setGeometry(QRect(0, 0, 210, 60));

    // x becomes 4 x 25 / 1 = 100, which is not clamped to the fitted area; y stays at 4.
    EXPECT_EQ(layout_->offset(), QPoint(100, 4));
    EXPECT_EQ(picture_->geometry(), QRect(155, 9, 25, 12));
}

TEST_F(PIPLayoutTest, SizeRatioAboveOneIsOne)
{
    CapturedQtWarnings warnings;
    layout_->setSizeRatio(1.5);

    EXPECT_EQ(layout_->sizeRatio(), 1.0);
    EXPECT_EQ(warnings.texts(),
              QStringList{"PIPLayout::setSizeRatio: size ratio for child widget can't be greater that 1.0"});
}

// Drives the picture with mouse events given in its parent's coordinates.
class PIPDragTest : public ::testing::Test
{
protected:
    // Whether the picture can be dragged is settled when it is added. The later setMovable(true)
    // runs in both variants to show that it comes too late for a widget already there.
    void build(bool movableBeforeAdd)
    {
        owner_.setFixedSize(210, 60);
        layout_ = new PIPLayout(nullptr, &owner_, 0.25, 2);
        layout_->setMovable(movableBeforeAdd);
        picture_ = new QWidget(&owner_);
        layout_->addWidget(picture_);
        layout_->setMovable(true);
        owner_.show();
        settle();
    }

    void mouse(QEvent::Type type, QPoint inParent)
    {
        // Qt reports no changed button for a move, while the left one is still held; a release
        // names the left button but no longer lists it as held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        // The local position is worked out from where the picture is now, since it moves during a
        // drag.
        QMouseEvent event(type, QPointF(inParent - picture_->pos()), QPointF(owner_.mapToGlobal(inParent)), button,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(picture_, &event);
        settle();
    }

    static void settle() { QApplication::sendPostedEvents(); }

    QWidget owner_;
    PIPLayout* layout_ = nullptr;
    QWidget* picture_ = nullptr;
};

// The offset must stay above 0 and keep the picture inside the fitted
// 100 x 50: x in 1..75, y in 1..38.
TEST_F(PIPDragTest, MovesOnlyWithinTheFittedArea)
{
    build(true);
    ASSERT_EQ(picture_->geometry(), QRect(55, 5, 25, 12));

    mouse(QEvent::MouseButtonPress, {60, 10});
    mouse(QEvent::MouseMove, {70, 20});
    EXPECT_EQ(layout_->offset(), QPoint(10, 10));
    EXPECT_EQ(picture_->geometry(), QRect(65, 15, 25, 12));

    // Each move counts from the previous mouse point, even if that move was refused. Here x would
    // become 10 - 10 = 0, so the offset stays. From 60 to 130 it would become 10 + 70 = 80, above
    // 75. The move to (125, 48) then adds -5 and +28, which gives (5, 38).
    mouse(QEvent::MouseMove, {60, 20});
    EXPECT_EQ(layout_->offset(), QPoint(10, 10));
    mouse(QEvent::MouseMove, {130, 20});
    EXPECT_EQ(layout_->offset(), QPoint(10, 10));

    mouse(QEvent::MouseMove, {125, 48});
    EXPECT_EQ(layout_->offset(), QPoint(5, 38));
    EXPECT_EQ(picture_->geometry(), QRect(60, 43, 25, 12));

    mouse(QEvent::MouseButtonRelease, {125, 48});
    // Without a press before it, a move changes nothing.
    mouse(QEvent::MouseMove, {115, 40});
    EXPECT_EQ(layout_->offset(), QPoint(5, 38));
}

TEST_F(PIPDragTest, MovableAfterTheWidgetWasAddedGetsNoMover)
{
    build(false);

    mouse(QEvent::MouseButtonPress, {60, 10});
    mouse(QEvent::MouseMove, {70, 20});

    EXPECT_EQ(layout_->offset(), QPoint(0, 0));
}

} // namespace
