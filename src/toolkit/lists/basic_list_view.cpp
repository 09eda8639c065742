/*
 * Lets tree items paint their own cells, marks the one under a drag, and takes back renames that
 * an item refuses. Painting goes from the delegate to the item's paintItemCell, whose default
 * returns through the view to the delegate's plain painting. A refused rename goes from setData to
 * an event posted to the view, which later reopens the editor. The drag handlers feed the same
 * tracker that isDropItem reads.
 */
#include "toolkit/lists/basic_list_view.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QPalette>
#include <QStyledItemDelegate>

#include "esl/esl_assert.h"
#include "support/exec/executers.h"
#include "toolkit/compat/qt3_compat.h"

// Paints the drop item as if it were selected and lets items paint their
// own cells.
class BasicListViewDelegate : public QStyledItemDelegate
{
public:
    explicit BasicListViewDelegate(BasicListView* view) : QStyledItemDelegate(view), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Null for an item of another class, which then gets the standard painting.
        auto* item = dynamic_cast<BasicListViewItem*>(view_->itemFromIndex(index));
        if (!item)
        {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The option is const and belongs to the caller, so the highlight goes into a copy made
        // for this cell.
        QStyleOptionViewItem cell(option);
        if (item->isDropItem())
            showAsDropTarget(cell.palette);
        item->paintItemCell(painter, cell, index.column());
    }

    // Calls the base class directly: going through paint() would hand the cell back to the item,
    // whose default ends here again, without end.
    void paintPlain(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        QStyledItemDelegate::paint(painter, option, index);
    }

protected:
    // A cell's background comes from the option's brush, not the palette's
    // base: the drop target's base colour is carried over to it.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base call comes first because it fills backgroundBrush from the item's background
        // role and would overwrite the highlight. The palette's base already holds the highlight
        // colour that paint() put there.
        QStyledItemDelegate::initStyleOption(option, index);
        auto* item = dynamic_cast<BasicListViewItem*>(view_->itemFromIndex(index));
        if (item && item->isDropItem())
            option->backgroundBrush = option->palette.brush(QPalette::Base);
    }

private:
    static void showAsDropTarget(QPalette& palette)
    {
        const QColor highlight = palette.color(QPalette::Highlight);
        const QColor highlightedText = palette.color(QPalette::HighlightedText);
        // Written for all colour groups, so the highlight also shows while the view is inactive.
        palette.setBrush(QPalette::All, QPalette::Base, QBrush(highlight));
        palette.setBrush(QPalette::All, QPalette::Text, QBrush(highlightedText));
    }

    BasicListView* view_;
};

namespace {

// Reopens a refused rename once the editor that refused it has closed.
class RenameStarter : public Executer
{
public:
    RenameStarter(BasicListViewItem* item, QTreeWidget* listView, int column)
        : item_(item), listView_(listView), column_(column)
    {}

    void execute() override
    {
        if (!listView_->isVisible() || !isItemOfView())
            return;
        listView_->clearSelection();
        item_->setSelected(true);
        listView_->editItem(item_, column_);
    }

private:
    // The item may be gone meanwhile: it is only compared, never followed,
    // until it is found among the view's items.
    bool isItemOfView() const
    {
        // Walks the whole tree, so the check costs time in proportion to the number of items.
        for (QTreeWidgetItemIterator it(listView_); *it; ++it)
        {
            if (*it == item_)
                return true;
        }
        return false;
    }

    BasicListViewItem* item_;
    QTreeWidget* listView_;
    int column_;
};

} // namespace

BasicListView::BasicListView(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QTreeWidget(parent), drop_(this), delegate_(new BasicListViewDelegate(this))
{
    compat::setObjectName(this, name);
    if (flags)
        setWindowFlags(flags);
    // The view does not take ownership of a delegate set this way; this one is freed as a child of
    // the view.
    setItemDelegate(delegate_);
    // setData posts its ExecuterEvent to the view, hence the filter on the view itself.
    DelayedExecuter::installExecuterFilter(this);
}

void BasicListView::sort()
{
    const int column = sortColumn();
    const Qt::SortOrder order = header()->sortIndicatorOrder();
    if (topLevelItemCount() == 1)
        topLevelItem(0)->sortChildren(column, order);
    else
        sortItems(column, order);
}

void BasicListView::paintPlainCell(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    delegate_->paintPlain(painter, option, index);
}

void BasicListView::reset()
{
    // When a view is reset its items may already be deleted, so the tracker gives up its item
    // first.
    drop_.forget();
    QTreeWidget::reset();
}

void BasicListView::dragEnterEvent(QDragEnterEvent* event)
{
    QTreeWidget::dragEnterEvent(event);
    drop_.updateFor(event->position().toPoint());
}

void BasicListView::dragMoveEvent(QDragMoveEvent* event)
{
    QTreeWidget::dragMoveEvent(event);
    drop_.updateFor(event->position().toPoint());
}

void BasicListView::dragLeaveEvent(QDragLeaveEvent* event)
{
    QTreeWidget::dragLeaveEvent(event);
    drop_.clear();
}

void BasicListView::dropEvent(QDropEvent* event)
{
    QTreeWidget::dropEvent(event);
    drop_.clear();
}

void BasicListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // Asked before the base call, while the rows still have their places in the tree.
    drop_.rowsAboutToGo(isAmongRows(drop_.item(), parent, start, end));
    QTreeWidget::rowsAboutToBeRemoved(parent, start, end);
}

// True when the item or one of its ancestors is a row from start to end
// under parent.
bool BasicListView::isAmongRows(const QTreeWidgetItem* item, const QModelIndex& parent, int start, int end) const
{
    const QTreeWidgetItem* parentItem = parent.isValid() ? itemFromIndex(parent) : nullptr;
    // Climbs until it meets the ancestor that sits directly under the removed rows' parent. If
    // top-level rows 2 to 3 go and the drop item is a grandchild of row 3, two steps up lead to
    // row 3 and the answer is true. A null item gives false at once.
    for (; item; item = item->parent())
    {
        if (item->parent() != parentItem)
            continue;
        const int row = parentItem ? parentItem->indexOfChild(const_cast<QTreeWidgetItem*>(item))
                                   : indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
        return row >= start && row <= end;
    }
    return false;
}

BasicListViewItem::BasicListViewItem(QTreeWidget* view) : QTreeWidgetItem(view) {}

BasicListViewItem::BasicListViewItem(QTreeWidgetItem* parent) : QTreeWidgetItem(parent) {}

bool BasicListViewItem::isDropItem() const
{
    auto* view = dynamic_cast<BasicListView*>(treeWidget());
    return view && view->dropItem() == this;
}

// Works only for an item held by a BasicListView. An override can draw its own content and call
// this one for the standard look.
void BasicListViewItem::paintItemCell(QPainter* painter, const QStyleOptionViewItem& option, int column) const
{
    auto* view = dynamic_cast<BasicListView*>(treeWidget());
    ESL_ASSERT(view && "BasicListViewItem::paintItemCell");
    view->paintPlainCell(painter, option, view->indexFromItem(this, column));
}

bool BasicListViewItem::acceptRename(int, const QString&)
{
    return true;
}

void BasicListViewItem::setData(int column, int role, const QVariant& value)
{
    if (role != Qt::EditRole)
    {
        QTreeWidgetItem::setData(column, role, value);
        return;
    }
    // Has to be read before the new value is applied, as it is the only copy of the old text.
    const QString oldText = text(column);
    QTreeWidgetItem::setData(column, role, value);
    // The text is read back from the item, so acceptRename judges what was stored rather than the
    // raw value.
    if (acceptRename(column, text(column)))
        return;
    // setText writes the display role, so it takes the early branch above and does not ask
    // acceptRename again.
    setText(column, oldText);
    QTreeWidget* parent_ = treeWidget();
    ESL_ASSERT(parent_);
    // Posted instead of run here, because during an in-place rename the editor is still handing
    // over its value. Qt drops the event if the view is destroyed first.
    QCoreApplication::postEvent(parent_, new ExecuterEvent(new RenameStarter(this, parent_, column)));
}
