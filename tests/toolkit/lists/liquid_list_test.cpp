/*
 * Tests a list that reorders its rows while a drag is still moving over it, not at the drop. Drag
 * events are built by hand and sent to the viewport, with data taken from the list's own
 * dragObject(). An enter decides whether the drag is accepted and which item it carries, moves
 * shift that item and emit orderChanged, and a drop, a leave or the item's deletion ends the drag.
 * The row order is read as a string of one-letter texts.
 */
#include "toolkit/lists/liquid_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "fakes/synthesized_drag.h"

namespace {

// Offscreen Qt runs no real drag: the test names the drag's source.
class TestLiquidList : public LiquidList
{
public:
    using LiquidList::dragObject;

    // Returned as the source of every drag event; the fixture points it at the list, and a test
    // can name another widget to act as a foreign source.
    QObject* source = nullptr;
    int dragsStarted = 0;

protected:
    QObject* dragSource(const QDropEvent*) const override { return source; }
    // Counts the request without running a drag, which would block in its own event loop.
    void startDrag(Qt::DropActions) override { ++dragsStarted; }
};

class LiquidListTest : public ::testing::Test
{
protected:
    LiquidListTest()
    {
        list_.resize(200, 200);
        for (const char* text : {"a", "b", "c", "d"})
            new QTreeWidgetItem(&list_, QStringList{text});
        list_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list_));
        list_.source = &list_;
    }

    // Null when no item has this text, because value(0) of an empty list is a default value.
    QTreeWidgetItem* item(const char* text) const { return list_.findItems(text, Qt::MatchExactly).value(0); }

    QString order() const
    {
        QString texts;
        for (int i = 0; i < list_.topLevelItemCount(); ++i)
            texts += list_.topLevelItem(i)->text(0);
        return texts;
    }

    // The drag data of an item, made the way the list makes it.
    std::unique_ptr<QMimeData> dataOf(const char* text)
    {
        // The drag data describes the current item, so that is set first. The caller owns the
        // result.
        list_.setCurrentItem(item(text));
        return std::unique_ptr<QMimeData>(list_.dragObject());
    }

    bool enter(const QMimeData* data, QPoint pos = QPoint(10, 5))
    {
        QDragEnterEvent e(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        // Cleared first, so that an accepted event means the list itself accepted it.
        e.ignore();
        QApplication::sendEvent(list_.viewport(), &e);
        return e.isAccepted();
    }

    void moveTo(const QMimeData* data, QPoint pos)
    {
        QDragMoveEvent e(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list_.viewport(), &e);
    }

    void drop(const QMimeData* data, QPoint pos)
    {
        QDropEvent e(QPointF(pos), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list_.viewport(), &e);
    }

    // Points in the lower or upper half of a row, whichever item is there.
    QPoint lowerHalf(int row) const { return rowRect(row).bottomLeft() + QPoint(10, -1); }
    // One pixel inside the top edge, so the point cannot fall on the row above.
    QPoint upperHalf(int row) const { return rowRect(row).topLeft() + QPoint(10, 1); }
    QRect rowRect(int row) const { return list_.visualItemRect(list_.topLevelItem(row)); }

    // Declared before the list, so it is constructed first and destroyed after the list.
    const NoOpenDrag noOpenDrag_;
    TestLiquidList list_;
};

TEST_F(LiquidListTest, EachMoveReordersAndTellsOnce)
{
    QSignalSpy changes(&list_, &LiquidList::orderChanged);
    const auto data = dataOf("b");
    ASSERT_TRUE(enter(data.get()));
    EXPECT_TRUE(list_.isDragged(item("b")));
    // Asking about null is the test for no drag at all, so it is false while b is dragged.
    EXPECT_FALSE(list_.isDragged(nullptr));

    struct Step
    {
        const char* name;
        QPoint pos;
        const char* order;
        // The running total of signals after the step, not the number the step adds.
        int changes;
    };
    // The points are computed before the first move and name places, not items. Row 2 holds c at
    // first; once b has moved behind it, c is in row 1, so the second step hits the lower half of
    // c again and changes nothing.
    const Step steps[] = {
        {"lower half of c: after it", lowerHalf(2), "acbd", 1},
        {"lower half of c again: already there", lowerHalf(1), "acbd", 1},
        {"upper half of the first item: to the top", upperHalf(0), "bacd", 2},
        {"below the last item: to the end", QPoint(10, 190), "acdb", 3},
        {"left of the list: nowhere", QPoint(-5, 190), "acdb", 3},
    };
    for (const Step& step : steps)
    {
        moveTo(data.get(), step.pos);
        EXPECT_EQ(order(), step.order) << step.name;
        EXPECT_EQ(changes.size(), step.changes) << step.name;
    }

    // The last move already put b at the end, so the drop ends the drag without another signal.
    drop(data.get(), QPoint(10, 190));
    EXPECT_TRUE(list_.isDragged(nullptr));
    EXPECT_EQ(order(), "acdb");
    EXPECT_EQ(changes.size(), 3);
}

TEST_F(LiquidListTest, ForeignDragsAreRefused)
{
    const auto data = dataOf("a");
    QWidget other;
    // The data is right but the source is another widget, which is enough for a refusal.
    list_.source = &other;
    EXPECT_FALSE(enter(data.get()));
    EXPECT_TRUE(list_.isDragged(nullptr));

    QMimeData otherProcess;
    // Now the source is right and the bytes are the same, but they are filed under a different
    // format name of the same length.
    otherProcess.setData("0123456789abcdef0123456789abcdef", data->data(LiquidList::dragFormat()));
    list_.source = &list_;
    EXPECT_FALSE(enter(&otherProcess));
    EXPECT_TRUE(list_.isDragged(nullptr));
}

// The drag names an item that is no longer in the list: nothing is dragged.
TEST_F(LiquidListTest, UnknownIdentityDragsNothing)
{
    const auto data = dataOf("d");
    // Deleted after the data was made. Format and source still match, so the enter is accepted,
    // but there is no item to move.
    delete item("d");
    EXPECT_TRUE(enter(data.get()));
    EXPECT_TRUE(list_.isDragged(nullptr));
    moveTo(data.get(), lowerHalf(0));
    EXPECT_EQ(order(), "abc");
    QDragLeaveEvent leave;
    QApplication::sendEvent(list_.viewport(), &leave);
}

TEST_F(LiquidListTest, LeaveAndTakeEndTheDrag)
{
    const auto data = dataOf("c");
    ASSERT_TRUE(enter(data.get()));
    QDragLeaveEvent leave;
    QApplication::sendEvent(list_.viewport(), &leave);
    EXPECT_TRUE(list_.isDragged(nullptr));

    ASSERT_TRUE(enter(data.get()));
    // The list must drop its reference to the dragged item when that is deleted; the leave that
    // follows then finds nothing being dragged.
    delete item("c");
    EXPECT_TRUE(list_.isDragged(nullptr));
    QApplication::sendEvent(list_.viewport(), &leave);
}

// The format has 32 characters without upper case, and a second call returns the same string, so
// data made earlier is still recognised on enter.
TEST_F(LiquidListTest, DragObjectNeedsACurrentItemAndFormatIsFixed)
{
    list_.setCurrentItem(nullptr);
    EXPECT_EQ(list_.dragObject(), nullptr);
    const QString format = LiquidList::dragFormat();
    EXPECT_EQ(format.size(), 32);
    EXPECT_EQ(LiquidList::dragFormat(), format);
    EXPECT_EQ(format, format.toLower());
}

// With no selection the item view would never start a drag: a press on an
// item and a move past the drag distance start one, once.
TEST_F(LiquidListTest, PressAndMoveOnAnItemStartDragging)
{
    const QPoint start = rowRect(1).center();
    // Exactly the drag distance, so reaching it is enough. The further move checks that the same
    // press does not start a second drag.
    const QPoint far = start + QPoint(QApplication::startDragDistance(), 0);
    QTest::mousePress(list_.viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(list_.viewport(), far);
    QTest::mouseMove(list_.viewport(), far + QPoint(5, 0));
    QTest::mouseRelease(list_.viewport(), Qt::LeftButton, {}, far);
    EXPECT_EQ(list_.dragsStarted, 1);
    EXPECT_EQ(list_.currentItem(), item("b"));

    // This press lands in the empty space below the last row, so the move has no item to drag.
    QTest::mousePress(list_.viewport(), Qt::LeftButton, {}, QPoint(10, 190));
    QTest::mouseMove(list_.viewport(), QPoint(10, 150));
    QTest::mouseRelease(list_.viewport(), Qt::LeftButton, {}, QPoint(10, 150));
    EXPECT_EQ(list_.dragsStarted, 1);
}

// Rows count from 0, so b and d are odd. Once hidden, b reports false although its place in the
// list has not changed.
TEST_F(LiquidListTest, OddRowsAlternate)
{
    EXPECT_FALSE(list_.isOddRow(item("a")));
    EXPECT_TRUE(list_.isOddRow(item("b")));
    EXPECT_FALSE(list_.isOddRow(item("c")));
    EXPECT_TRUE(list_.isOddRow(item("d")));
    item("b")->setHidden(true);
    EXPECT_FALSE(list_.isOddRow(item("b")));
}

} // namespace
