/*
 * Checks a list that fills columns from top to bottom, with one width shared by all items that the
 * user changes by dragging grips in the gaps between columns. The fixture shows twenty items of
 * fixed height in a viewport too low for one column, so that they wrap. Mouse and key events go
 * straight to the handlers, and the accept flag of the event tells whether the list took it. The
 * expected positions follow from a spacing of 4 and a width of 80, which put a new column every 84
 * pixels.
 */
#include "toolkit/lists/flexible_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include "fakes/synthesized_drag.h"

namespace {

constexpr int kItemHeight = 20;

class FixedItem : public FlexibleListItem
{
public:
    using FlexibleListItem::FlexibleListItem;
    int itemHeight() const override { return kItemHeight; }
};

// Makes the protected handlers and hitGrip callable from the tests.
class TestFlexibleList : public FlexibleList
{
public:
    using FlexibleList::FlexibleList;
    using FlexibleList::hitGrip;
    using FlexibleList::keyPressEvent;
    using FlexibleList::mouseMoveEvent;
    using FlexibleList::mousePressEvent;
    using FlexibleList::mouseReleaseEvent;
};

class FlexibleListTest : public ::testing::Test
{
protected:
    explicit FlexibleListTest(int minWidth = 80) : list_(minWidth, 200)
    {
        // A horizontal scroll bar would take height from the viewport and with it change the
        // number of rows in a column.
        list_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list_.setAcceptDrops(true);
        list_.viewport()->setAcceptDrops(true);
        list_.resize(600, 200);
        for (int i = 0; i < 20; ++i)
            new FixedItem(&list_);
        list_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list_));
        // Item views lay out lazily; this makes the rectangles valid before the first test reads
        // them.
        list_.doItemsLayout();
    }

    QRect rectOf(int row) const { return list_.visualItemRect(list_.item(row)); }

    // The rows in the first column.
    int rowsPerColumn() const
    {
        // The bound on count() ends the loop when everything fits one column; the result is then
        // count() itself, which the tests rule out or would fail on.
        int rows = 0;
        while (rows < list_.count() && rectOf(rows).left() == rectOf(0).left())
            ++rows;
        return rows;
    }

    // Straight to the handlers: an ignored press goes on to the parent,
    // which would hide whether the list took it.
    bool mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
    {
        // The event starts out accepted, so a false result means that the handler ignored it.
        QMouseEvent e(type, QPointF(pos), QPointF(list_.viewport()->mapToGlobal(pos)), button, held, Qt::NoModifier);
        if (type == QEvent::MouseButtonPress)
            list_.mousePressEvent(&e);
        else if (type == QEvent::MouseButtonRelease)
            list_.mouseReleaseEvent(&e);
        else
            list_.mouseMoveEvent(&e);
        return e.isAccepted();
    }

    bool key(int key)
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        // A key event starts out accepted too; cleared here, so that true can only come from the
        // handler.
        e.ignore();
        list_.keyPressEvent(&e);
        return e.isAccepted();
    }

    // Declared before the list, hence constructed before it and destroyed after it.
    const NoOpenDrag noOpenDrag_;
    TestFlexibleList list_;
};

TEST_F(FlexibleListTest, StartsAtTheMinimumWithSpacingOfAtLeastFour)
{
    EXPECT_EQ(list_.itemWidth(), 80);
    EXPECT_EQ(list_.spacing(), 4);
    list_.setSpacing(2);
    EXPECT_EQ(list_.spacing(), 4);
    list_.setSpacing(6);
    EXPECT_EQ(list_.spacing(), 6);
}

// Columns stand at spacing + column x (width + spacing), as the grips expect.
TEST_F(FlexibleListTest, ItemsFillColumnsOfTheItemWidth)
{
    const int rows = rowsPerColumn();
    ASSERT_GT(rows, 1);
    ASSERT_LT(rows, list_.count());
    EXPECT_EQ(rectOf(0), QRect(4, rectOf(0).top(), 80, kItemHeight));
    EXPECT_EQ(rectOf(rows).left(), 4 + 84);
    EXPECT_EQ(rectOf(rows).top(), rectOf(0).top());
}

TEST_F(FlexibleListTest, ItemWidthStaysInRange)
{
    const int rows = rowsPerColumn();
    for (auto [asked, expected] : {std::pair{50, 80}, {120, 120}, {500, 200}})
    {
        list_.setItemWidth(asked);
        EXPECT_EQ(list_.itemWidth(), expected) << asked;
        EXPECT_EQ(rectOf(0).width(), expected) << asked;
        // The rows in a column depend on the height alone, so this item still heads the second
        // column: at 88, 128 and 208 for the three widths.
        EXPECT_EQ(rectOf(rows).left(), 4 + expected + 4) << asked;
    }
}

// Dragging the grip after the second column until the pointer is 30 pixels
// right of the gap's centre widens every item by 15.
TEST_F(FlexibleListTest, GripDragSharesTheMovementAmongTheColumnsLeftOfIt)
{
    const int period = 80 + 4;
    // The second column covers 88 to 167 and the gap 168 to 171, so the grip is pressed at 169. 20
    // pixels further on lies the third column.
    const QPoint grip(2 * period + 1, 10);
    // hitGrip also sets the viewport's cursor, so each call is followed by a check of its shape.
    EXPECT_TRUE(list_.hitGrip(grip));
    EXPECT_EQ(list_.viewport()->cursor().shape(), Qt::SizeHorCursor);
    EXPECT_FALSE(list_.hitGrip(grip + QPoint(20, 0)));
    EXPECT_EQ(list_.viewport()->cursor().shape(), Qt::ArrowCursor);

    EXPECT_FALSE(mouse(QEvent::MouseButtonPress, grip + QPoint(20, 0), Qt::LeftButton, Qt::LeftButton));
    ASSERT_TRUE(mouse(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton));
    // The gap's centre is at 170 and the pointer at 200: 30 pixels over two columns give 80 + 15 =
    // 95, which brings the grip back under the pointer.
    mouse(QEvent::MouseMove, QPoint(2 * period + 2 + 30, 10), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(list_.itemWidth(), 95);
    EXPECT_EQ(rectOf(0).width(), 95);

    // Unbounded, this would give 80 + 420 / 2 = 290, and the move to 100 would give 80 - 70 / 2 =
    // 45; both end at the limits.
    mouse(QEvent::MouseMove, QPoint(590, 10), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(list_.itemWidth(), 200);
    mouse(QEvent::MouseMove, QPoint(100, 10), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(list_.itemWidth(), 80);

    EXPECT_TRUE(mouse(QEvent::MouseButtonRelease, QPoint(100, 10), Qt::LeftButton, Qt::NoButton));
    // If the drag were still on, this would widen the items to 195. The second release is ignored
    // for the same reason.
    mouse(QEvent::MouseMove, QPoint(400, 10), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(list_.itemWidth(), 80);
    EXPECT_FALSE(mouse(QEvent::MouseButtonRelease, QPoint(400, 10), Qt::LeftButton, Qt::NoButton));
}

// A 2-pixel bar stands in the middle of the gap right of each column, in
// light grey lightened by 40.
TEST_F(FlexibleListTest, GripBarsStandInTheGaps)
{
    const QColor bar(232, 232, 232);
    const QImage image = list_.viewport()->grab().toImage();
    // The gap covers 84 to 87, so the bar takes 85 and 86 and leaves one pixel free on either
    // side. It starts 4 pixels below the top edge.
    const int gapLeft = rectOf(0).right() + 1;
    const int middle = list_.viewport()->height() / 2;
    EXPECT_NE(image.pixelColor(gapLeft, middle), bar);
    EXPECT_EQ(image.pixelColor(gapLeft + 1, middle), bar);
    EXPECT_EQ(image.pixelColor(gapLeft + 2, middle), bar);
    EXPECT_NE(image.pixelColor(gapLeft + 3, middle), bar);
    EXPECT_EQ(image.pixelColor(gapLeft + 1, 4), bar);
    EXPECT_NE(image.pixelColor(gapLeft + 1, 3), bar);
    EXPECT_EQ(image.pixelColor(gapLeft + 1 + 84, middle), bar);
}

class NarrowFlexibleListTest : public FlexibleListTest
{
protected:
    NarrowFlexibleListTest() : FlexibleListTest(0) {}
};

// With items 0 wide the first gap's grip lies left of every column: a press
// there has no columns to share the movement and starts nothing.
TEST_F(NarrowFlexibleListTest, GripWithNoColumnLeftOfItStartsNoDrag)
{
    // With a width of 0 the columns repeat every 4 pixels, and 1 / 4 leaves zero columns to divide
    // a movement by.
    ASSERT_TRUE(list_.hitGrip(QPoint(1, 10)));
    EXPECT_FALSE(mouse(QEvent::MouseButtonPress, QPoint(1, 10), Qt::LeftButton, Qt::LeftButton));
    mouse(QEvent::MouseMove, QPoint(300, 10), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(list_.itemWidth(), 0);
}

TEST_F(FlexibleListTest, LeftAndRightMoveToTheNearestItemOfTheNextColumn)
{
    const int rows = rowsPerColumn();
    // Rounded up, so a short last column counts: with 8 rows, 20 items make 3 columns.
    const int columns = (list_.count() + rows - 1) / rows;
    ASSERT_GE(columns, 3);

    list_.setCurrentItem(list_.item(1));
    // At either edge the key is still accepted but the current item stays, so the event does not
    // go on to a parent.
    EXPECT_TRUE(key(Qt::Key_Left));
    EXPECT_EQ(list_.currentRow(), 1);
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_EQ(list_.currentRow(), rows + 1);
    EXPECT_TRUE(key(Qt::Key_Left));
    EXPECT_EQ(list_.currentRow(), 1);

    // The last column may be short: Right from the bottom of the one before
    // it goes to its lowest item.
    list_.setCurrentItem(list_.item((columns - 1) * rows - 1));
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_EQ(list_.currentRow(), list_.count() - 1);
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_EQ(list_.currentRow(), list_.count() - 1);
}

TEST_F(FlexibleListTest, DragHighlightsTheItemUnderThePointer)
{
    QMimeData data;
    sendDragEvent(list_.viewport(), QEvent::DragEnter, rectOf(3).center(), &data);
    EXPECT_EQ(list_.dropItem(), list_.item(3));
    EXPECT_TRUE(static_cast<FixedItem*>(list_.item(3))->isDropItem());

    // Once row 3 is gone the next item slides up into its place. Moving the cursor outside first
    // makes sure that no item lies under it when the drop item is read.
    QCursor::setPos(list_.viewport()->mapToGlobal(QPoint(-50, -50)));
    // takeItem hands the item to the caller, who deletes it; the list must not keep pointing to it
    // as its drop item.
    delete list_.takeItem(3);
    EXPECT_EQ(list_.dropItem(), nullptr);
    // Ends the drag begun above before the list is destroyed.
    sendDragEvent(list_.viewport(), QEvent::DragLeave, {}, &data);
}

} // namespace
