/*
 * Drawing and position helpers for the drop-target item. DropItemTracker calls the first two, to
 * find the item under the cursor again and to repaint rows; dropTargetData supplies the highlight
 * colours.
 */
#include "toolkit/compat/list_view_compat.h"

#include <QBrush>
#include <QCursor>
#include <QListWidget>
#include <QPalette>

namespace compat {

QPoint cursorInViewport(const QAbstractItemView* view)
{
    ESL_ASSERT(!!view);
    return view->viewport()->mapFromGlobal(QCursor::pos());
}

void repaintItemRow(QAbstractItemView* view, const QRect& itemRect)
{
    ESL_ASSERT(!!view);
    if (itemRect.isEmpty())
        return;
    // An item rectangle (40, 60, 120, 20) in a viewport 300 wide updates (0, 60, 300, 20).
    // update() only schedules the painting, so several calls can merge into one.
    view->viewport()->update(QRect(0, itemRect.top(), view->viewport()->width(), itemRect.height()));
}

QVariant dropTargetData(const QListWidgetItem* item, bool isDropItem, int role)
{
    // An item that is in no list has no palette to take colours from.
    if (!isDropItem || !item || !item->listWidget())
        return {};
    const QPalette& palette = item->listWidget()->palette();
    if (role == Qt::BackgroundRole)
        return QBrush(palette.color(QPalette::Highlight));
    if (role == Qt::ForegroundRole)
        return QBrush(palette.color(QPalette::HighlightedText));
    return {};
}

} // namespace compat
