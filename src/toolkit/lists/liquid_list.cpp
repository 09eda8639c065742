/*
 * Reorders items while the drag is still under way. The drag data carries the current item's
 * address as a number; when the drag enters, the list looks for that number among its own items
 * and keeps the match in dragged_. Each move then puts the item at its new place at once, so the
 * drop merely ends the drag. dragged_ is also cleared on a reset and when its row is removed,
 * except while moving_ marks the list's own removal.
 */
#include "toolkit/lists/liquid_list.h"

#include <QApplication>
#include <QDataStream>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QIODevice>

#include "esl/esl_assert.h"
#include "support/text/string_tools.h"
#include "toolkit/compat/list_view_compat.h"
#include "toolkit/compat/qt3_compat.h"

namespace {

// The drag object of a list: the drag data under the list's format.
class DragItem : public QMimeData
{};

qint64 identityOf(const QTreeWidgetItem* item)
{
    return static_cast<qint64>(reinterpret_cast<quintptr>(item));
}

} // namespace

LiquidList::LiquidList(QWidget* parent, const char* name, Qt::WindowFlags flags) : QTreeWidget(parent)
{
    compat::setObjectName(this, name);
    if (flags)
        setWindowFlags(flags);
    header()->hide();
    setColumnCount(1);
    header()->setStretchLastSection(true);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setSortingEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

QString LiquidList::dragFormat()
{
    static const QString format = newUuidString();
    return format;
}

bool LiquidList::isOddRow(const QTreeWidgetItem* item) const
{
    ESL_ASSERT(!!item);
    const QRect rect = visualItemRect(item);
    if (rect.height() <= 0)
        return false;
    // The offset turns the viewport position into one that scrolling does not change. With rows 20
    // high, top 10 and offset 50 give 60 / 20 = 3, an odd row; scrolled 20 further, -10 and 70
    // give the same. This counts on rows of equal height.
    const int contentsY = rect.top() + verticalOffset();
    return (contentsY / rect.height()) % 2 != 0;
}

void LiquidList::reset()
{
    // Set directly, since setDragged() would ask for the rectangle of the old item.
    dragged_ = nullptr;
    QTreeWidget::reset();
}

QMimeData* LiquidList::dragObject() const
{
    QTreeWidgetItem* item = currentItem();
    if (!item)
        return nullptr;
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream << identityOf(item);
    auto* drag = new DragItem;
    drag->setData(dragFormat(), data);
    return drag;
}

QObject* LiquidList::dragSource(const QDropEvent* event) const
{
    return event->source();
}

void LiquidList::startDrag(Qt::DropActions)
{
    QMimeData* data = dragObject();
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
}

// Without a selection the item view starts no drag of its own: a press on
// an item and a move past the drag distance start one here.
void LiquidList::mousePressEvent(QMouseEvent* event)
{
    // The base handler makes the pressed item current, and the current item is what startDrag()
    // carries.
    QTreeWidget::mousePressEvent(event);
    pressed_ = event->button() == Qt::LeftButton && itemAt(event->position().toPoint());
    pressPos_ = event->position().toPoint();
}

void LiquidList::mouseMoveEvent(QMouseEvent* event)
{
    // pressed_ outlives a release without a drag, so the button state is checked too.
    if (pressed_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance())
    {
        // Cleared before the drag's own event loop runs, so one press starts at most one drag.
        pressed_ = false;
        startDrag(Qt::MoveAction);
        return;
    }
    QTreeWidget::mouseMoveEvent(event);
}

// The item view's own drag handling would move selected rows through the
// model: only the plain widget's handling runs first.
void LiquidList::dragEnterEvent(QDragEnterEvent* event)
{
    QWidget::dragEnterEvent(event);
    const QMimeData* data = event->mimeData();
    // Lists of one process share the format, so the source is checked too: an item can only be
    // moved within its own list.
    if (dragSource(event) != this || !data || !data->hasFormat(dragFormat()))
        return;
    QDataStream stream(data->data(dragFormat()));
    qint64 identity = 0;
    stream >> identity;
    setDragged(stream.status() == QDataStream::Ok ? itemWithIdentity(identity) : nullptr);
    event->accept();
}

void LiquidList::dragMoveEvent(QDragMoveEvent* event)
{
    QWidget::dragMoveEvent(event);
    if (!dragged_)
        return;
    event->accept();
    moveDraggedTo(event->position().toPoint());
}

void LiquidList::dragLeaveEvent(QDragLeaveEvent* event)
{
    QWidget::dragLeaveEvent(event);
    if (!dragged_)
        return;
    // A leave event has no position, so the cursor's is used for one last move. A fast drag past
    // the top or bottom edge thus still brings the item to that end.
    moveDraggedTo(compat::cursorInViewport(this));
    setDragged(nullptr);
}

void LiquidList::dropEvent(QDropEvent* event)
{
    QWidget::dropEvent(event);
    setDragged(nullptr);
    event->accept();
}

void LiquidList::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    if (dragged_ && !moving_)
    {
        const QTreeWidgetItem* parentItem = parent.isValid() ? itemFromIndex(parent) : nullptr;
        // Climbs from the dragged item to the ancestor that is a sibling of the removed rows,
        // because removing an ancestor takes the dragged item with it. If it sits under top-level
        // row 2 and top-level rows 1 to 3 go, the second step finds row 2 in the range.
        for (const QTreeWidgetItem* item = dragged_; item; item = item->parent())
        {
            if (item->parent() != parentItem)
                continue;
            const QModelIndex index = indexFromItem(item);
            if (index.row() >= start && index.row() <= end)
                dragged_ = nullptr;
            break;
        }
    }
    QTreeWidget::rowsAboutToBeRemoved(parent, start, end);
}

// The identity only names an item: it is matched against the list's own
// items and never followed.
QTreeWidgetItem* LiquidList::itemWithIdentity(qint64 identity) const
{
    for (QTreeWidgetItemIterator it(const_cast<LiquidList*>(this)); *it; ++it)
    {
        if (identityOf(*it) == identity)
            return *it;
    }
    return nullptr;
}

QTreeWidgetItem* LiquidList::lastItem() const
{
    // Follows last children only through expanded items, as those of a collapsed one are not
    // shown.
    QTreeWidgetItem* item = topLevelItemCount() > 0 ? topLevelItem(topLevelItemCount() - 1) : nullptr;
    while (item && item->isExpanded() && item->childCount() > 0)
        item = item->child(item->childCount() - 1);
    return item;
}

void LiquidList::setDragged(QTreeWidgetItem* item)
{
    if (item == dragged_)
        return;
    QTreeWidgetItem* old = dragged_;
    dragged_ = item;
    repaintItem(old);
    repaintItem(dragged_);
}

void LiquidList::repaintItem(const QTreeWidgetItem* item)
{
    if (item)
        compat::repaintItemRow(this, visualItemRect(item));
}

void LiquidList::moveDraggedTo(const QPoint& pos)
{
    ESL_ASSERT(dragged_);
    QTreeWidgetItem* target = nullptr;
    QTreeWidgetItem* follower = nullptr;
    // Finds the gap nearest to the point: target is the item above it, follower the one below. For
    // a row at y 40 with height 20, y 52 probes 42, still the same row, so the gap is below it; y
    // 45 probes 35, outside the row, so the gap is above it.
    if (QTreeWidgetItem* under = itemAt(pos))
    {
        const int halfHeight = visualItemRect(under).height() / 2;
        if (itemAt(pos - QPoint(0, halfHeight)) == under)
        {
            target = under;
            follower = itemBelow(under);
        }
        else
        {
            target = itemAbove(under);
            follower = under;
        }
    }
    else if (pos.x() > 0 && pos.x() < viewport()->width())
    {
        if (pos.y() < 1)
            follower = topLevelItemCount() > 0 ? topLevelItem(0) : nullptr;
        else
            target = lastItem();
    }
    // The item already borders this gap. Stopping here keeps orderChanged() from being sent
    // without a change, and keeps the dragged item from being its own target.
    if (dragged_ == target || dragged_ == follower)
        return;
    if (target)
        moveDraggedAfter(target);
    else if (follower)
        moveDraggedToTop();
    else
        return;
    emit orderChanged();
}

// Takes the dragged item out of its parent, keeping it as the dragged item.
QTreeWidgetItem* LiquidList::takeDragged()
{
    // Taking the item calls rowsAboutToBeRemoved(), which would otherwise clear dragged_.
    moving_ = true;
    QTreeWidgetItem* parent = dragged_->parent();
    QTreeWidgetItem* item =
        parent ? parent->takeChild(parent->indexOfChild(dragged_)) : takeTopLevelItem(indexOfTopLevelItem(dragged_));
    moving_ = false;
    return item;
}

void LiquidList::moveDraggedAfter(QTreeWidgetItem* target)
{
    const bool wasCurrent = currentItem() == dragged_;
    QTreeWidgetItem* item = takeDragged();
    QTreeWidgetItem* parent = target->parent();
    // The target's index is looked up after the take, which may have shifted it. Moving A behind C
    // in A B C leaves C at index 1, so A goes in at 2.
    if (parent)
        parent->insertChild(parent->indexOfChild(target) + 1, item);
    else
        insertTopLevelItem(indexOfTopLevelItem(target) + 1, item);
    if (wasCurrent)
        setCurrentItem(item);
}

void LiquidList::moveDraggedToTop()
{
    QTreeWidgetItem* item = takeDragged();
    insertTopLevelItem(0, item);
    setCurrentItem(item);
}
