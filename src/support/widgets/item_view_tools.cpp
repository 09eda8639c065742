/*
 * Finds tree items by the start of their text, makes one current and in view, and compares
 * iterators by the item they stand on.
 */
#include "support/widgets/item_view_tools.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "esl/esl_assert.h"

ItemTextPrefixMatcher::ItemTextPrefixMatcher(const QString& pattern, int column) : pattern_(pattern), _column(column)
{
    ESL_ASSERT(!pattern_.isEmpty());
}

bool ItemTextPrefixMatcher::operator()(const QTreeWidgetItem* item) const
{
    return item && item->text(_column).startsWith(pattern_, Qt::CaseInsensitive);
}

void selectListViewItem(QTreeWidgetItem* item, QTreeWidgetItem* other)
{
    if (!item)
        return;
    QTreeWidget* tree = item->treeWidget();
    item->setSelected(true);
    if (!tree)
        return;
    // Needs the owning tree; a detached item is only marked selected.
    tree->setCurrentItem(item);
    if (other)
        tree->scrollToItem(other);
    // Scrolled to last, so the item itself ends up visible even when showing the other one moved
    // the view.
    tree->scrollToItem(item);
}

bool operator==(const QTreeWidgetItemIterator& left, const QTreeWidgetItemIterator& right)
{
    return *left == *right;
}
