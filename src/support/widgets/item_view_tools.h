// Tree widget item helpers: prefix matching, selecting, comparing iterators.
#pragma once

#include <QString>

class QTreeWidgetItem;
class QTreeWidgetItemIterator;

// Matches an item whose text in the column begins with the prefix, letter
// case ignored; the prefix must not be empty.
class ItemTextPrefixMatcher
{
public:
    ItemTextPrefixMatcher(const QString& pattern, int column);

    bool operator()(const QTreeWidgetItem* item) const;

private:
    QString pattern_;
    int _column;
};

void selectListViewItem(QTreeWidgetItem* item, QTreeWidgetItem* other);
bool operator==(const QTreeWidgetItemIterator& left, const QTreeWidgetItemIterator& right);
