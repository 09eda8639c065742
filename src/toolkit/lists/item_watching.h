// Items whose expensive work is done only once they become visible: a watcher
// keeps the set of its live items, and a list view's updater runs the pending
// updates of the visible ones, one per turn of the event loop, so that the
// list keeps scrolling smoothly.
#pragma once

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>

#include "support/exec/timer_queue.h"

class ItemWatcher;
class QTreeWidget;
class TimerExecuter;

// Watched by at most one watcher; an item must leave it (stopWatching)
// before it is destroyed, so that no watcher refers to a dead item.
class WatchableItem
{
public:
    WatchableItem() = default;
    virtual ~WatchableItem();
    WatchableItem(const WatchableItem&) = delete;
    WatchableItem& operator=(const WatchableItem&) = delete;

    void stopWatching();

private:
    friend class ItemWatcher;
    ItemWatcher* watcher_ = nullptr;
};

class ItemWatcher
{
public:
    ItemWatcher() = default;
    ~ItemWatcher();
    ItemWatcher(const ItemWatcher&) = delete;
    ItemWatcher& operator=(const ItemWatcher&) = delete;

    // Takes the item over from any other watcher.
    void watch(WatchableItem* item);
    void unwatch(WatchableItem* item);
    bool contains(WatchableItem* item) const;
    void clear();

private:
    // Used as a set; the mapped value is never read.
    std::map<WatchableItem*, int> items_;
};

// An item that still needs its one update, which the item class performs.
class UpdatableItem : public WatchableItem
{
public:
    UpdatableItem() = default;

    bool isUpdateRequired() const { return required_; }
    // Only while the update is still required.
    void update();

protected:
    virtual void performUpdate() = 0;

private:
    bool required_ = true;
};

// Watches the viewport of one list view: after each repaint it queues the
// updates the visible items still need and runs them one per timer tick.
// The view is not owned; once it is gone the updater does nothing.
class ListViewUpdater : private QObject
{
public:
    explicit ListViewUpdater(QTreeWidget* listView);
    ~ListViewUpdater() override;

    // Only watched items are updated.
    void watch(UpdatableItem* item);
    void scanVisibleItems();
    void updateItem(UpdatableItem* item);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<QTreeWidget> listView_;
    TimerQueue queue_;
    ItemWatcher watcher_;
    std::unique_ptr<TimerExecuter> repaintTimer_;
};
