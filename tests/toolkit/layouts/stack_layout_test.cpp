/*
 * Checks a layout that lays all its items over each other. Items with fixed sizes record the
 * rectangle they get, and their differing hints and minimums show how the layout combines them.
 * The second test covers an empty layout and access by index.
 */
#include "toolkit/layouts/stack_layout.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "fakes/fixed_layout_item.h"

namespace {

TEST(StackLayoutTest, EveryItemGetsTheWholeRectangle)
{
    QWidget owner;
    auto* layout = new StackLayout(&owner);
    auto* small = new FixedLayoutItem(QSize(30, 50), {}, QSize(10, 40));
    auto* large = new FixedLayoutItem(QSize(60, 20), {}, QSize(25, 5));
    layout->addItem(small);
    layout->addItem(large);

    layout->setGeometry(QRect(3, 4, 200, 100));

    EXPECT_EQ(small->geometry(), QRect(3, 4, 200, 100));
    EXPECT_EQ(large->geometry(), QRect(3, 4, 200, 100));
    // Width and height are taken separately, each from the item that wants more: 60 from the large
    // one, 50 from the small one.
    EXPECT_EQ(layout->sizeHint(), QSize(60, 50));
    EXPECT_EQ(layout->minimumSize(), QSize(25, 40));
    // Both directions are reported although neither item expands.
    EXPECT_EQ(layout->expandingDirections(), Qt::Orientations(Qt::Horizontal | Qt::Vertical));
}

TEST(StackLayoutTest, ItemsByIndex)
{
    QWidget owner;
    auto* layout = new StackLayout(&owner);
    EXPECT_EQ(layout->sizeHint(), QSize(-1, -1));
    EXPECT_EQ(layout->minimumSize(), QSize(-1, -1));

    auto* first = new FixedLayoutItem(QSize(30, 50));
    auto* second = new FixedLayoutItem(QSize(30, 50));
    layout->addItem(first);
    layout->addItem(second);

    EXPECT_EQ(layout->count(), 2);
    EXPECT_EQ(layout->itemAt(1), second);
    EXPECT_EQ(layout->itemAt(-1), nullptr);
    EXPECT_EQ(layout->itemAt(2), nullptr);
    EXPECT_EQ(layout->takeAt(2), nullptr);
    // The caller now owns the item and must delete it.
    EXPECT_EQ(layout->takeAt(0), first);
    delete first;
    EXPECT_EQ(layout->count(), 1);
    EXPECT_EQ(layout->itemAt(0), second);
}

} // namespace
