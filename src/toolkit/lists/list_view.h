// A flat list view: every row hangs under one invisible, always open root
// item, sorting keeps rows that compare equal in their previous order in both
// directions, and the keyboard never expands or collapses rows.
#pragma once

#include "toolkit/lists/basic_list_view.h"

class ListViewRootItem;

class ListView : public BasicListView
{
    Q_OBJECT

public:
    ListView(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

    // Owned by the view like every item; a new one after each clear.
    ListViewRootItem* rootItem = nullptr;

    using BasicListView::selectionChanged;

    // A reset that took the root item with it (the tree's own clear, called
    // through a base pointer) makes a new one.
    void reset() override;

public Q_SLOTS:
    // Every row goes; a new root item takes their place.
    virtual void clear();
    void selectionChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ensureRootItem();
    void numberAllRows();
};

class ListViewItem : public BasicListViewItem
{
public:
    explicit ListViewItem(QTreeWidget* parent);
    explicit ListViewItem(QTreeWidgetItem* parent);

    // The item's place among its siblings before a sort: breaks ties.
    int position = 0;

    // The order of two rows by their keys alone, negative when this one
    // comes first in ascending order; the default compares the column texts.
    virtual int compareItems(QTreeWidgetItem* other, int column, bool ascending) const;
    // compareItems, with the previous positions breaking ties.
    int compare(QTreeWidgetItem* other, int column, bool ascending) const;
    // Sorts this item's children stably.
    void sortChildItems(int column, bool ascending);

    bool operator<(const QTreeWidgetItem& other) const override;
};

class ListViewRootItem : public ListViewItem
{
public:
    explicit ListViewRootItem(QTreeWidget* view);

    // The root is always open and takes no room, whatever is asked.
    void setOpen(bool);
    void setHeight(int);

    QVariant data(int column, int role) const override;
};

// Numbers the list-view items among the item's children 0, 1, 2, ... in
// their present order; other children take no number.
void numberChildItems(QTreeWidgetItem* parent);
