// The old list, box and icon views' drop-target item on Qt 6's item widgets:
// the item under a drag, repainted as it changes and forgotten when it goes.
#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QListWidgetItem>
#include <QPoint>
#include <QRect>
#include <QVariant>

#include "esl/esl_assert.h"

namespace compat {

// The mouse cursor's position in the view's viewport.
QPoint cursorInViewport(const QAbstractItemView* view);

// Repaints the full-width strip of the viewport that holds the item rectangle,
// so that every column of a row shows its new state.
void repaintItemRow(QAbstractItemView* view, const QRect& itemRect);

// The old list boxes painted their drop item selected: for a list widget
// item that is the drop item, the background and text brushes of its list's
// highlight colours; a null variant for any other item or role.
QVariant dropTargetData(const QListWidgetItem* item, bool isDropItem, int role);

// View is a QTreeWidget or QListWidget (itemAt and visualItemRect in viewport
// coordinates), Item its item class. The tracker only points at the view's
// own items: the view reports rows that go before they go.
template <class View, class Item>
class DropItemTracker
{
public:
    explicit DropItemTracker(View* view) : view_(view)
    {
        ESL_ASSERT(!!view_);
        connection_ = QObject::connect(view_->model(), &QAbstractItemModel::rowsRemoved, view_, [this] { rowsGone(); });
    }
    // The view outlives its members: rows it removes while it goes must not
    // reach a tracker that is gone.
    ~DropItemTracker() { QObject::disconnect(connection_); }
    DropItemTracker(const DropItemTracker&) = delete;
    DropItemTracker& operator=(const DropItemTracker&) = delete;

    Item* item() const { return item_; }

    // The drop item becomes the item at the viewport point, none outside
    // every item; the old and the new one are repainted when it changes.
    void updateFor(const QPoint& viewportPos) { setItem(view_->itemAt(viewportPos)); }
    void clear() { setItem(nullptr); }

    // Called before rows are taken out: a drop item among them is forgotten
    // (its row is going anyway), and once they are gone the drop item follows
    // the cursor again.
    void rowsAboutToGo(bool dropItemGoes)
    {
        if (!item_)
            return;
        if (dropItemGoes)
            item_ = nullptr;
        followCursor_ = true;
    }

    // The model was reset: every item is gone.
    void forget()
    {
        item_ = nullptr;
        followCursor_ = false;
    }

private:
    void setItem(Item* item)
    {
        if (item == item_)
            return;
        Item* old = item_;
        item_ = item;
        repaint(old);
        repaint(item_);
    }
    void repaint(Item* item)
    {
        if (item)
            repaintItemRow(view_, view_->visualItemRect(item));
    }
    void rowsGone()
    {
        if (!followCursor_)
            return;
        followCursor_ = false;
        updateFor(cursorInViewport(view_));
    }

    View* view_;
    QMetaObject::Connection connection_;
    Item* item_ = nullptr;
    bool followCursor_ = false;
};

} // namespace compat
