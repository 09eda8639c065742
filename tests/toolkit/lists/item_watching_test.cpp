/*
 * Tests a watcher that keeps a set of items, and an updater built on it that runs a one-time
 * update for the rows a tree widget shows. CountingItem counts its own updates, so a test compares
 * the counts per row with an expected vector. The usual path is to add and watch rows, show the
 * view, then pump the event loop, because updates are queued and do not run during the scan. An
 * item must leave its watcher before its base destructor runs.
 */
#include "toolkit/lists/item_watching.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

const int kRowHeight = 20;
const int kVisibleRows = 5;
const int kRows = 30;

class CountingItem : public QTreeWidgetItem, public UpdatableItem
{
public:
    explicit CountingItem(QTreeWidget* view = nullptr) : QTreeWidgetItem(view)
    {
        // The fixed height makes positions predictable: a viewport of 100 pixels shows rows 0 to
        // 4, and a scroll value of 200 puts row 10 on top.
        setSizeHint(0, QSize(50, kRowHeight));
    }
    // The base class asserts on destruction that no watcher is left, so the derived destructor has
    // to leave the watcher first.
    ~CountingItem() override { stopWatching(); }

    int updates = 0;

protected:
    void performUpdate() override { ++updates; }
};

class PlainItem : public WatchableItem
{
public:
    ~PlainItem() override { stopWatching(); }
};

// A frameless list whose viewport shows exactly five rows of twenty.
class ListViewUpdaterTest : public ::testing::Test
{
protected:
    ListViewUpdaterTest()
    {
        view.setFrameShape(QFrame::NoFrame);
        view.setHeaderHidden(true);
        view.setRootIsDecorated(false);
        // Scrolling per pixel makes the scroll bar value a pixel offset. Per item, a value of 10 *
        // kRowHeight would ask for row 200.
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setFixedSize(200, kVisibleRows * kRowHeight);
    }

    void addRows(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // The tree owns the row; the vector keeps a plain pointer that is valid while the tree
            // holds the row.
            rows.push_back(new CountingItem(&view));
            updater->watch(rows.back());
        }
    }

    // Until the queued updates and the scans they cause have all run.
    static void drain()
    {
        // One pass can queue work that runs in a later pass, hence the generous fixed count of
        // 120.
        for (int i = 0; i < 4 * kRows; ++i)
            QApplication::processEvents();
    }

    std::vector<int> counts() const
    {
        std::vector<int> out;
        for (const CountingItem* row : rows)
            out.push_back(row->updates);
        return out;
    }

    // Both ends are inclusive, so 0 to 5 marks six rows. The vector is taken by value and
    // returned, which lets calls be nested.
    static std::vector<int> onesFor(size_t from, size_t to, std::vector<int> counts)
    {
        for (size_t i = from; i <= to; ++i)
            counts[i] = 1;
        return counts;
    }

    QTreeWidget view;
    // Declared after the view, so it is destroyed before the view and its rows.
    std::unique_ptr<ListViewUpdater> updater = std::make_unique<ListViewUpdater>(&view);
    std::vector<CountingItem*> rows;
};

} // namespace

TEST(ItemWatcher, WatchingWithASecondWatcherTakesTheItemOver)
{
    ItemWatcher first;
    ItemWatcher second;
    PlainItem item;
    first.watch(&item);
    EXPECT_TRUE(first.contains(&item));
    second.watch(&item);
    EXPECT_FALSE(first.contains(&item));
    EXPECT_TRUE(second.contains(&item));
    item.stopWatching();
    EXPECT_FALSE(second.contains(&item));
    second.watch(&item);
    second.clear();
    EXPECT_FALSE(second.contains(&item));
    // The item is still watched at the end of the test. It was declared last, so it is destroyed
    // first and leaves a watcher that still exists.
    first.watch(&item);
}

TEST(ItemWatcher, ContractBreachesAreFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ItemWatcher watcher;
            PlainItem item;
            watcher.unwatch(&item);
        },
        "i != items_\\.end\\(\\)");
    // A bare WatchableItem does not call stopWatching() when deleted, which trips the assertion.
    EXPECT_DEATH(
        {
            ItemWatcher watcher;
            auto* item = new WatchableItem;
            watcher.watch(item);
            delete item;
        },
        "!watcher_");
}

// Rows 0 to 4 fill the viewport and row 5 is the one below, so six rows are updated. After the
// scroll to row 10 it is rows 10 to 15.
TEST_F(ListViewUpdaterTest, UpdatesTheVisibleRowsAndTheOneBelowOnceEach)
{
    addRows(kRows);
    view.show();
    drain();
    const std::vector<int> none(kRows, 0);
    EXPECT_EQ(counts(), onesFor(0, kVisibleRows, none));

    view.verticalScrollBar()->setValue(10 * kRowHeight);
    drain();
    const std::vector<int> afterScroll = onesFor(10, 10 + kVisibleRows, onesFor(0, kVisibleRows, none));
    EXPECT_EQ(counts(), afterScroll);

    // Rows 0 to 5 are visible again and repainted, but their single update is spent, so the counts
    // stay.
    view.verticalScrollBar()->setValue(0);
    view.viewport()->repaint();
    drain();
    EXPECT_EQ(counts(), afterScroll);
}

TEST_F(ListViewUpdaterTest, ARowThatLeftTheWatcherIsSkipped)
{
    addRows(kRows);
    // The gap must not end the walk: rows 2 to 5 are still updated, and row 1 keeps its update
    // pending.
    rows[1]->stopWatching();
    view.show();
    drain();
    std::vector<int> expected = onesFor(0, kVisibleRows, std::vector<int>(kRows, 0));
    expected[1] = 0;
    EXPECT_EQ(counts(), expected);
    EXPECT_TRUE(rows[1]->isUpdateRequired());
}

TEST_F(ListViewUpdaterTest, QueuedUpdatesWaitForTheEventLoopAndSkipUnwatchedRows)
{
    addRows(kRows);
    view.show();
    drain();
    // New rows under a new updater: the scan queues their updates, which wait for the event loop.
    updater = std::make_unique<ListViewUpdater>(&view);
    std::vector<CountingItem*> fresh;
    for (int i = 0; i < kVisibleRows; ++i)
    {
        auto* row = new CountingItem;
        // Inserted at the top, the new rows take places 0 to 4 and are the ones on screen.
        view.insertTopLevelItem(i, row);
        updater->watch(row);
        fresh.push_back(row);
    }
    updater->scanVisibleItems();
    // Its update is already queued here, so the skip has to happen when the queue runs.
    fresh[2]->stopWatching();
    EXPECT_EQ(fresh[0]->updates, 0);
    drain();
    EXPECT_EQ(fresh[0]->updates, 1);
    EXPECT_EQ(fresh[2]->updates, 0);
    EXPECT_EQ(fresh[4]->updates, 1);
}

// Two rows take 40 of the 100 pixels, so the walk meets the end of the list before the bottom of
// the viewport.
TEST_F(ListViewUpdaterTest, AShortListIsWalkedToItsEnd)
{
    addRows(2);
    view.show();
    drain();
    EXPECT_EQ(counts(), (std::vector<int>{1, 1}));
}

TEST_F(ListViewUpdaterTest, DoesNothingOnceTheViewIsGone)
{
    auto* list = new QTreeWidget;
    auto* row = new CountingItem(list);
    updater = std::make_unique<ListViewUpdater>(list);
    updater->watch(row);
    // Deleting the list deletes its row, which leaves the watcher in its destructor. The updater
    // outlives both and must cope with a scan, the event loop and its own destruction.
    delete list;
    updater->scanVisibleItems();
    drain();
    updater.reset();
}

// The first update clears the required flag, and a second call asserts that it is still set.
TEST(UpdatableItem, UpdatingTwiceIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTreeWidget view;
    auto* row = new CountingItem(&view);
    row->update();
    EXPECT_EQ(row->updates, 1);
    EXPECT_FALSE(row->isUpdateRequired());
    EXPECT_DEATH(row->update(), "required_");
}
