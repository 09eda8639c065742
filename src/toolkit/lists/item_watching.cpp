/*
 * Puts off the costly work of list items until they are in view. A paint of the viewport starts a
 * timer, whose scan queues one command for each item in view that still requires its update; when
 * a command's turn comes, updateItem checks the item against the watcher's set before touching it.
 * Item and watcher point at each other, and watch, unwatch and clear change both sides together.
 */
#include "toolkit/lists/item_watching.h"

#include <QEvent>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "esl/esl_assert.h"
#include "support/exec/timer_executer.h"

namespace {

const int kImmediately = 0;

} // namespace

WatchableItem::~WatchableItem()
{
    ESL_ASSERT(!watcher_);
}

void WatchableItem::stopWatching()
{
    if (watcher_)
        watcher_->unwatch(this);
}

ItemWatcher::~ItemWatcher()
{
    clear();
}

void ItemWatcher::watch(WatchableItem* item)
{
    // Leaving the old watcher first, even when it is this one, means the emplace below finds no
    // entry, so watching an item again does not trip the assertion.
    item->stopWatching();
    const auto pair = items_.emplace(item, 0);
    ESL_ASSERT(pair.second);
    ESL_ASSERT(!item->watcher_);
    item->watcher_ = this;
}

void ItemWatcher::unwatch(WatchableItem* item)
{
    const auto i = items_.find(item);
    ESL_ASSERT(i != items_.end());
    items_.erase(i);
    ESL_ASSERT(item->watcher_ == this);
    item->watcher_ = nullptr;
}

bool ItemWatcher::contains(WatchableItem* item) const
{
    return items_.count(item) != 0;
}

void ItemWatcher::clear()
{
    // Not done through unwatch(), which would erase from the map during the loop.
    for (const auto& [item, unused] : items_)
    {
        ESL_ASSERT(item->watcher_ == this);
        item->watcher_ = nullptr;
    }
    items_.clear();
}

void UpdatableItem::update()
{
    ESL_ASSERT(required_);
    performUpdate();
    required_ = false;
}

ListViewUpdater::ListViewUpdater(QTreeWidget* listView)
    : listView_(listView), queue_(kImmediately),
      repaintTimer_(std::make_unique<TimerExecuter>(
          kImmediately, functor::makeMethodCommand(this, &ListViewUpdater::scanVisibleItems)))
{
    ESL_ASSERT(listView);
    listView->viewport()->installEventFilter(this);
}

ListViewUpdater::~ListViewUpdater()
{
    queue_.clear();
    watcher_.clear();
    repaintTimer_.reset();
}

void ListViewUpdater::watch(UpdatableItem* item)
{
    watcher_.watch(item);
}

// Repaints that come before the timer fires lead to one scan.
bool ListViewUpdater::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && listView_ && watched == listView_->viewport())
    {
        ESL_ASSERT(repaintTimer_);
        repaintTimer_->start();
    }
    return false;
}

// From the item at the top edge down to the item one pixel below the bottom
// edge, or to the end of the list when it ends above that.
void ListViewUpdater::scanVisibleItems()
{
    // Commands left from the last scan are dropped, so items scrolled out of view are not updated
    // and items still in view are not queued twice, which would trip the assertion in update().
    queue_.clear();
    if (!listView_)
        return;
    QTreeWidgetItem* last = listView_->itemAt(QPoint(0, listView_->viewport()->height()));
    QTreeWidgetItem* first = listView_->itemAt(QPoint(0, 0));
    if (!first)
        return;
    for (QTreeWidgetItemIterator it(first); *it; ++it)
    {
        auto* item = dynamic_cast<UpdatableItem*>(*it);
        if (item && item->isUpdateRequired())
            queue_.append(functor::makeMethodCommand(this, &ListViewUpdater::updateItem, item));
        if (*it == last)
            break;
    }
}

void ListViewUpdater::updateItem(UpdatableItem* item)
{
    // An item that left the watcher since the scan may already be destroyed; contains() only
    // compares the pointer.
    if (listView_ && watcher_.contains(item))
        item->update();
}
