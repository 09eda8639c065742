/*
 * Checks where new list box items are inserted and which item is highlighted as the drop item
 * during a drag. The fixture shows a box with three rows and sends synthesized drag events to its
 * viewport, in viewport coordinates. The tests then compare dropItem() and the item's brushes,
 * also after rows are deleted in the middle of a drag.
 */
#include "toolkit/lists/basic_list_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>

#include "fakes/synthesized_drag.h"

namespace {

class TextItem : public BasicListBoxItem
{
public:
    // A null after puts the item at the top, so the fixture passes the previous item each time to
    // keep one, two, three in order.
    TextItem(QListWidget* box, const QString& text, QListWidgetItem* after = nullptr) : BasicListBoxItem(box, after)
    {
        setText(text);
    }
};

class BasicListBoxTest : public ::testing::Test
{
protected:
    BasicListBoxTest()
    {
        // Fixed colours make the highlight comparable whatever the platform's palette is.
        QPalette palette = box_.palette();
        palette.setColor(QPalette::Highlight, QColor(10, 20, 200));
        palette.setColor(QPalette::HighlightedText, QColor(240, 240, 0));
        box_.setPalette(palette);
        box_.resize(200, 200);
        box_.setAcceptDrops(true);
        box_.viewport()->setAcceptDrops(true);
        QListWidgetItem* last = nullptr;
        for (const char* text : {"one", "two", "three"})
            last = new TextItem(&box_, text, last);
        box_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&box_));
    }

    void drag(QEvent::Type type, QPoint pos) { sendDragEvent(box_.viewport(), type, pos, &data_); }

    QPoint centreOf(int row) const { return box_.visualItemRect(box_.item(row)).center(); }

    const NoOpenDrag noOpenDrag_;
    AcceptingDrops<BasicListBox> box_;
    QMimeData data_;
};

TEST_F(BasicListBoxTest, ItemsInsertAfterTheGivenItem)
{
    new TextItem(&box_, "first");
    new TextItem(&box_, "between", box_.item(1));
    QStringList texts;
    for (int i = 0; i < box_.count(); ++i)
        texts << box_.item(i)->text();
    EXPECT_EQ(texts, (QStringList{"first", "one", "between", "two", "three"}));
}

TEST_F(BasicListBoxTest, DropItemShowsInHighlightColours)
{
    drag(QEvent::DragEnter, centreOf(1));
    EXPECT_EQ(box_.dropItem(), box_.item(1));
    EXPECT_EQ(box_.item(1)->background().color(), QColor(10, 20, 200));
    EXPECT_EQ(box_.item(1)->foreground().color(), QColor(240, 240, 0));
    EXPECT_EQ(box_.item(0)->background().style(), Qt::NoBrush);

    drag(QEvent::DragMove, centreOf(2));
    EXPECT_EQ(box_.dropItem(), box_.item(2));
    drag(QEvent::DragLeave, {});
    EXPECT_EQ(box_.dropItem(), nullptr);
    EXPECT_EQ(box_.item(2)->background().style(), Qt::NoBrush);
}

TEST_F(BasicListBoxTest, DestroyedDropItemPassesToTheItemUnderTheCursor)
{
    // The cursor is on row 0 while the drag event named row 1, where "three" moves up after the
    // deletion. The new drop item thus comes from the cursor, not from the last drag position.
    QCursor::setPos(box_.viewport()->mapToGlobal(centreOf(0)));
    drag(QEvent::DragEnter, centreOf(1));
    delete box_.item(1);
    EXPECT_EQ(box_.dropItem(), box_.item(0));

    // Another row going keeps following the cursor.
    QCursor::setPos(box_.viewport()->mapToGlobal(QPoint(10, 190)));
    // Row 1 is now "three", not the drop item. Removing it still makes the box look under the
    // cursor, which is below the rows.
    delete box_.takeItem(1);
    EXPECT_EQ(box_.dropItem(), nullptr);
    drag(QEvent::DragLeave, {});
}

} // namespace
