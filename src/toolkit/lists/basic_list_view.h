// A tree list whose item under a drag is highlighted as a drop target, and
// whose items can refuse an in-place rename: the old text comes back and the
// editor reopens.
#pragma once

#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "toolkit/compat/list_view_compat.h"

class QPainter;
class BasicListViewDelegate;

class BasicListView : public QTreeWidget
{
    Q_OBJECT

public:
    explicit BasicListView(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

    QTreeWidgetItem* dropItem() const { return drop_.item(); }
    bool hasDropItem() const { return drop_.item() != nullptr; }

    // Sorts by the sort column and order; a view with exactly one top-level
    // item sorts only that item's children.
    void sort();

    // The delegate's own cell painting, which items fall back on.
    void paintPlainCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void reset() override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    bool isAmongRows(const QTreeWidgetItem* item, const QModelIndex& parent, int start, int end) const;

    compat::DropItemTracker<QTreeWidget, QTreeWidgetItem> drop_;
    BasicListViewDelegate* delegate_;
};

class BasicListViewItem : public QTreeWidgetItem
{
public:
    explicit BasicListViewItem(QTreeWidget* view);
    explicit BasicListViewItem(QTreeWidgetItem* parent);

    bool isDropItem() const;

    // Paints one cell; the option already shows the drop-target highlight.
    virtual void paintItemCell(QPainter* painter, const QStyleOptionViewItem& option, int column) const;
    // Asked after an in-place rename was applied; false undoes it and reopens
    // the editor on the next turn of the event loop.
    virtual bool acceptRename(int column, const QString& text);

    // An edit-role change is an in-place rename.
    void setData(int column, int role, const QVariant& value) override;
};
