/*
 * Tests a tree whose rows all hang below a single root item that has no height and stays open, so
 * that it looks like a flat list. The rows carry a sort key in column 0 and their insertion number
 * in column 1; joining the numbers shows both the order and whether equal keys kept theirs. The
 * tests cover sorting, the root's state across clears, and the keys Home, Left and Right.
 */
#include "toolkit/lists/list_view.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QStringList>
#include <QTest>

namespace {

class ListViewTest : public ::testing::Test
{
protected:
    ListViewTest()
    {
        view_.setColumnCount(2);
        view_.resize(200, 200);
    }

    // Rows keyed by column 0 and named by column 1.
    void addRows(const QStringList& keys)
    {
        for (int i = 0; i < keys.size(); ++i)
        {
            // Building the item with the root as parent appends it there; numbering starts at 1 on
            // each call.
            auto* row = new ListViewItem(view_.rootItem);
            row->setText(0, keys[i]);
            row->setText(1, QString::number(i + 1));
        }
    }

    QString rowNames() const
    {
        QString names;
        for (int i = 0; i < view_.rootItem->childCount(); ++i)
            names += view_.rootItem->child(i)->text(1);
        return names;
    }

    ListView view_;
};

// Rows with equal keys keep their previous order in both directions,
// whichever way the sort is started.
TEST_F(ListViewTest, SortIsStableBothWays)
{
    // The rows with key a are 2 and 4, those with key b are 1, 3 and 5. Ascending gives 24135.
    // Descending gives 13524 and not the mirror image 53142, because ties keep their order.
    addRows({"b", "a", "b", "a", "b"});

    view_.sortItems(0, Qt::AscendingOrder);
    EXPECT_EQ(rowNames(), "24135");
    view_.sortItems(0, Qt::DescendingOrder);
    EXPECT_EQ(rowNames(), "13524");

    view_.rootItem->sortChildItems(0, true);
    EXPECT_EQ(rowNames(), "24135");
    view_.rootItem->sortChildItems(0, false);
    EXPECT_EQ(rowNames(), "13524");

    // One top-level item: the root's rows are what is sorted.
    view_.header()->setSortIndicator(0, Qt::AscendingOrder);
    // The call takes no arguments; column and direction were set on the header just before.
    view_.sort();
    EXPECT_EQ(rowNames(), "24135");
}

TEST_F(ListViewTest, CompareBreaksTiesByPosition)
{
    addRows({"x", "x"});
    auto* first = static_cast<ListViewItem*>(view_.rootItem->child(0));
    auto* second = static_cast<ListViewItem*>(view_.rootItem->child(1));
    first->position = 0;
    second->position = 1;
    // A descending sort reverses the result of the comparison. The tie is therefore reversed here
    // as well, so that the two cancel out and position 0 stays ahead of position 1.
    EXPECT_LT(first->compare(second, 0, true), 0);
    EXPECT_GT(first->compare(second, 0, false), 0);
    second->setText(0, "a");
    // With different keys the direction does not matter: x compares greater than a even for a
    // descending sort.
    EXPECT_GT(first->compare(second, 0, false), 0);
}

TEST_F(ListViewTest, RootIsInvisibleOpenAndNeverSelectable)
{
    addRows({"a", "b"});
    view_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));

    // The second pass repeats the checks on the state that the first clear left behind.
    for (int pass = 0; pass < 2; ++pass)
    {
        EXPECT_FALSE(view_.rootItem->flags() & Qt::ItemIsSelectable) << pass;
        EXPECT_TRUE(view_.rootItem->isExpanded()) << pass;
        EXPECT_EQ(view_.visualItemRect(view_.rootItem).height(), 0) << pass;
        // The rows start at the left edge, without the indentation a child normally gets.
        EXPECT_EQ(view_.visualItemRect(view_.rootItem->child(0)).left(), 0) << pass;

        // Tries to close the root through the item and through the view; it must stay open either
        // way.
        view_.rootItem->setOpen(false);
        view_.collapseItem(view_.rootItem);
        view_.rootItem->setOpen(false);
        EXPECT_TRUE(view_.rootItem->isExpanded()) << pass;

        // The tree's own clear, as a base pointer reaches it, works as well.
        if (pass == 0)
            view_.clear();
        else
            static_cast<QTreeWidget&>(view_).clear();
        EXPECT_EQ(view_.topLevelItemCount(), 1);
        EXPECT_EQ(view_.topLevelItem(0), view_.rootItem);
        // The clear removed the rows but left a root, which is read again from the view here since
        // it may be a new item.
        addRows({"a", "b"});
    }
}

TEST_F(ListViewTest, HomeSelectsTheFirstRowOnly)
{
    QTest::keyClick(&view_, Qt::Key_Home);
    // With no rows, Home must not select the invisible root instead.
    EXPECT_TRUE(view_.selectedItems().isEmpty());

    addRows({"a", "b", "c"});
    view_.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_.rootItem->child(1)->setSelected(true);
    view_.rootItem->child(2)->setSelected(true);

    QTest::keyClick(&view_, Qt::Key_Home);
    ASSERT_EQ(view_.selectedItems().size(), 1);
    EXPECT_EQ(view_.selectedItems().front(), view_.rootItem->child(0));
    EXPECT_EQ(view_.currentItem(), view_.rootItem->child(0));
}

TEST_F(ListViewTest, LeftAndRightDoNothing)
{
    addRows({"a", "b"});
    view_.setCurrentItem(view_.rootItem->child(1));
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right})
    {
        // Sent directly so that the accepted flag can be read afterwards. By default a tree would
        // use Left to close an item or go to its parent, here the root.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&view_, &event);
        EXPECT_TRUE(event.isAccepted());
        EXPECT_EQ(view_.currentItem(), view_.rootItem->child(1));
        EXPECT_TRUE(view_.rootItem->isExpanded());
    }
}

} // namespace
