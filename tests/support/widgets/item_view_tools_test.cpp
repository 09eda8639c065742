/*
 * Checks the item view helpers on real tree items: matching a column's text by prefix, comparing
 * iterators by their current item, and selecting an item.
 */
#include "support/widgets/item_view_tools.h"

#include <gtest/gtest.h>

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

TEST(CompToolsTest, PrefixMatcherIgnoresLetterCase)
{
    QTreeWidgetItem item(QStringList{"first", "Alpha beta"});
    EXPECT_TRUE(ItemTextPrefixMatcher("alp", 1)(&item));
    // "beta" does occur in the column, but not at its start, so this tells a prefix match from a
    // substring search.
    EXPECT_FALSE(ItemTextPrefixMatcher("beta", 1)(&item));
    EXPECT_FALSE(ItemTextPrefixMatcher("alp", 0)(&item));
    EXPECT_FALSE(ItemTextPrefixMatcher("alp", 1)(nullptr));
}

TEST(CompToolsTest, ItemIteratorsAreEqualOnTheSameItem)
{
    QTreeWidget tree;
    auto* first = new QTreeWidgetItem(&tree, QStringList{"1"});
    new QTreeWidgetItem(&tree, QStringList{"2"});
    QTreeWidgetItemIterator one(&tree);
    QTreeWidgetItemIterator other(&tree);
    EXPECT_TRUE(one == other);
    ++other;
    EXPECT_FALSE(one == other);

    // Selecting makes the item current as well as selected, and a null first argument is accepted.
    selectListViewItem(first, nullptr);
    EXPECT_EQ(first, tree.currentItem());
    EXPECT_TRUE(first->isSelected());
    selectListViewItem(nullptr, first);
}

} // namespace
