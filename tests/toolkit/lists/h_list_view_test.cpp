#include "toolkit/lists/h_list_view.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

// Items run down a column as far as the height allows, then into the next
// column to the right.
TEST(HListViewTest, FillsColumnsFromLeftToRight)
{
    HListView view(nullptr, "hlist");
    EXPECT_EQ(view.objectName(), "hlist");
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(400, 100);
    for (int i = 0; i < 12; ++i)
    {
        auto* item = new QListWidgetItem(QString::number(i), &view);
        item->setSizeHint(QSize(i == 1 ? 90 : 40, 20));
    }
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.relayout();

    const QRect first = view.visualItemRect(view.item(0));
    const QRect second = view.visualItemRect(view.item(1));
    EXPECT_EQ(second.left(), first.left());
    EXPECT_GT(second.top(), first.top());

    int row = 1;
    while (view.visualItemRect(view.item(row)).left() == first.left())
        ++row;
    const QRect nextColumn = view.visualItemRect(view.item(row));
    EXPECT_EQ(nextColumn.top(), first.top());
    // The first column is as wide as its widest item.
    EXPECT_GE(nextColumn.left(), second.right());
}

} // namespace
