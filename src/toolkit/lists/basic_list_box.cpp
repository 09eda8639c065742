/*
 * Tracks the item under a drag and shows it in drop-target colours. Each drag handler lets
 * QListWidget treat the event first, then passes the pointer position to the tracker, or clears it
 * on leave and drop. An item's data() asks its box whether it is the tracked item, so the
 * highlight is worked out whenever a role is read.
 */
#include "toolkit/lists/basic_list_box.h"

#include <QDragEnterEvent>

#include "esl/esl_assert.h"
#include "toolkit/compat/qt3_compat.h"

BasicListBox::BasicListBox(QWidget* parent, const char* name, Qt::WindowFlags flags) : QListWidget(parent), drop_(this)
{
    compat::setObjectName(this, name);
    if (flags)
        setWindowFlags(flags);
}

void BasicListBox::reset()
{
    drop_.forget();
    QListWidget::reset();
}

void BasicListBox::dragEnterEvent(QDragEnterEvent* event)
{
    QListWidget::dragEnterEvent(event);
    drop_.updateFor(event->position().toPoint());
}

void BasicListBox::dragMoveEvent(QDragMoveEvent* event)
{
    QListWidget::dragMoveEvent(event);
    drop_.updateFor(event->position().toPoint());
}

void BasicListBox::dragLeaveEvent(QDragLeaveEvent* event)
{
    QListWidget::dragLeaveEvent(event);
    drop_.clear();
}

void BasicListBox::dropEvent(QDropEvent* event)
{
    QListWidget::dropEvent(event);
    drop_.clear();
}

void BasicListBox::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // The row can still be looked up because this runs before the removal. -1 means no drop item
    // and lies outside a removed range.
    const int dropRow = drop_.item() ? row(drop_.item()) : -1;
    drop_.rowsAboutToGo(!parent.isValid() && dropRow >= start && dropRow <= end);
    QListWidget::rowsAboutToBeRemoved(parent, start, end);
}

BasicListBoxItem::BasicListBoxItem(QListWidget* listBox) : QListWidgetItem(listBox) {}

BasicListBoxItem::BasicListBoxItem(QListWidget* listBox, QListWidgetItem* after)
{
    ESL_ASSERT(!!listBox);
    // Without a predecessor the item goes to row 0, the top of the list.
    listBox->insertItem(after ? listBox->row(after) + 1 : 0, this);
}

bool BasicListBoxItem::isDropItem() const
{
    auto* box = dynamic_cast<BasicListBox*>(listWidget());
    return box && box->dropItem() == this;
}

QVariant BasicListBoxItem::data(int role) const
{
    const QVariant highlight = compat::dropTargetData(this, isDropItem(), role);
    return highlight.isValid() ? highlight : QListWidgetItem::data(role);
}
