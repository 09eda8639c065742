/*
 * Checks a tab bar that wraps its tabs into rows and keeps the current tab's row at the bottom.
 * BarWindow puts a bar with tabs of fixed widths into a window, so rows and rectangles can be
 * worked out by hand. The tests then drive the bar through its methods or through mouse, wheel and
 * key events, and read back the order of tabs, the current index and the signals. Tests that rely
 * on keys for the whole window must activate it first.
 */
#include "toolkit/layouts/tabbar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <vector>

namespace {

const int kTabHeight = 20;

// Tabs of fixed widths, so geometry does not depend on the style.
class FixedTabBar : public TabBar
{
public:
    // The tabs are added in the body, once widths_ is filled and tabSizeHint() resolves to this
    // class; during the base constructor neither would hold.
    FixedTabBar(QWidget* parent, std::vector<int> widths) : TabBar(parent), widths_(std::move(widths))
    {
        for (size_t i = 0; i < widths_.size(); ++i)
            addTab(QString("T%1").arg(i));
    }
    QSize tabSizeHint(int index) const override
    {
        if (index < 0 || index >= count())
            return QSize(-1, -1);
        // The width belongs to the index, not to the tab: after a move or removal, a tab takes the
        // width of its new place. Indexes past the list use the last width, so the list must not
        // be empty.
        return QSize(widths_[std::min<size_t>(static_cast<size_t>(index), widths_.size() - 1)], kTabHeight);
    }

private:
    std::vector<int> widths_;
};

struct BarWindow
{
    explicit BarWindow(std::vector<int> widths, int width = 100)
    {
        window.resize(width, 100);
        // The window is the parent and deletes the bar.
        bar = new FixedTabBar(&window, std::move(widths));
    }
    // Shortcuts reach the bar only in an active window, and activation arrives through the event
    // loop, hence the wait.
    void showActive()
    {
        window.show();
        bar->show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget window;
    FixedTabBar* bar = nullptr;
};

// Takes the position in the widget's own coordinates. The event is handled before the call
// returns, so results can be checked right after it.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

struct RowCase
{
    const char* name;
    std::vector<int> widths;
    int parentWidth;
    // One rectangle per tab, in index order after the bar has arranged its rows.
    std::vector<QRect> rects;
};

} // namespace

TEST(TabBar, RowsFillTheirWidth)
{
    // Spare width is split evenly within a row: 30 and 40 leave 30 of 100, so each gets 15 and
    // they become 45 and 55. A tab of 150 widens the whole bar, so the tab of 40 below it is
    // stretched to 150 as well.
    const RowCase cases[] = {
        // The look-ahead at the second-to-last tab puts the last two together.
        {"three of 40 in 100", {40, 40, 40}, 100, {{0, 0, 100, 20}, {0, 20, 50, 20}, {50, 20, 50, 20}}},
        {"two that fit", {30, 40}, 100, {{0, 0, 45, 20}, {45, 0, 55, 20}}},
        // 29 spare pixels over two tabs: the one left over stays at the end.
        {"remainder at the end", {30, 41}, 100, {{0, 0, 44, 20}, {44, 0, 55, 20}}},
        {"wider than the parent", {150, 40}, 100, {{0, 0, 150, 20}, {0, 20, 150, 20}}},
    };
    for (const RowCase& c : cases)
    {
        BarWindow w(c.widths, c.parentWidth);
        ASSERT_EQ(w.bar->count(), static_cast<int>(c.rects.size())) << c.name;
        for (int i = 0; i < w.bar->count(); ++i)
            EXPECT_EQ(w.bar->tabRect(i), c.rects[static_cast<size_t>(i)]) << c.name << " tab " << i;
    }
}

TEST(TabBar, TheCurrentTabLivesInTheBottomRow)
{
    BarWindow w({40, 40, 40});
    // Tab T0 was current and alone in the top row: it moved to the end.
    EXPECT_EQ(w.bar->tabRect(0), QRect(0, 0, 100, 20));
    // The order is now T1, T2, T0, so the current index went from 0 to 2 with the tab.
    EXPECT_EQ(w.bar->currentIndex(), 2);
    EXPECT_EQ(w.bar->tabText(2), "T0");

    QSignalSpy changed(w.bar, &TabBar::currentChanged);
    QSignalSpy moved(w.bar, &TabBar::tabMovedBottom);
    const QString upper = w.bar->tabText(0);
    // Selecting a tab in the upper row moves it to the end. The current index is 2 before and
    // after, so currentChanged stays silent; tabMovedBottom reports the index the tab came from.
    w.bar->setCurrentIndex(0);
    EXPECT_EQ(changed.count(), 0);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), 0);
    EXPECT_EQ(w.bar->currentIndex(), 2);
    EXPECT_EQ(w.bar->tabText(2), upper);

    // Index 1 is already in the bottom row, so this is a plain change with its signal.
    w.bar->setCurrentIndex(1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
}

TEST(TabBar, RemovalSignals)
{
    BarWindow w({30, 30, 30}, 200);
    w.bar->setCurrentIndex(2);
    QSignalSpy changed(w.bar, &TabBar::currentChanged);
    w.bar->removeTab(0);
    ASSERT_EQ(changed.count(), 1);
    // T2 is still the current tab, but its index fell from 2 to 1, and the signal reports that
    // too.
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
    EXPECT_EQ(w.bar->tabText(1), "T2");

    w.bar->removeTab(1); // the current and last tab: the one before takes over
    EXPECT_EQ(w.bar->currentIndex(), 0);
    changed.clear();
    w.bar->removeTab(0);
    ASSERT_EQ(changed.count(), 1);
    // An index of -1 means that no tab is left to be current.
    EXPECT_EQ(changed.at(0).at(0).toInt(), -1);
    EXPECT_EQ(w.bar->currentIndex(), -1);
    w.bar->removeTab(0); // nothing left: ignored
    EXPECT_EQ(w.bar->count(), 0);
}

TEST(TabBar, CloseButtonReportsWithoutSelectingOrDragging)
{
    BarWindow w({40, 40}, 200);
    w.showActive();
    ASSERT_EQ(w.bar->currentIndex(), 0);
    const QPoint close = w.bar->closeRect(1).center();
    // Makes sure the click lands on tab 1, where a press beside the button would have a tab to
    // select.
    ASSERT_TRUE(w.bar->tabRect(1).contains(close));

    QSignalSpy closed(w.bar, &TabBar::closeTabClicked);
    QSignalSpy dragged(w.bar, &TabBar::initiateDrag);
    sendMouse(w.bar, QEvent::MouseButtonPress, close, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(w.bar->currentIndex(), 0);
    sendMouse(w.bar, QEvent::MouseButtonRelease, close, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.at(0).at(0).toInt(), 1);
    EXPECT_EQ(dragged.count(), 0);
    EXPECT_EQ(w.bar->currentIndex(), 0);
}

TEST(TabBar, DragStartsBeyondTenPixels)
{
    // The two distances sit on either side of the limit: 10 is still a click, 11 is a drag.
    for (const int distance : {10, 11})
    {
        BarWindow w({40, 40}, 200);
        w.showActive();
        const QPoint press(5, 5);
        QSignalSpy dragged(w.bar, &TabBar::initiateDrag);
        sendMouse(w.bar, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        sendMouse(w.bar, QEvent::MouseMove, press + QPoint(0, distance), Qt::NoButton, Qt::LeftButton);
        const bool started = distance > 10;
        // The override cursor shows that a drag is under way, so it is checked between the move
        // and the release.
        EXPECT_EQ(QApplication::overrideCursor() != nullptr, started) << distance;
        sendMouse(w.bar, QEvent::MouseButtonRelease, press + QPoint(0, distance), Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(dragged.count(), started ? 1 : 0) << distance;
        if (started)
        {
            EXPECT_EQ(dragged.at(0).at(0).toInt(), 0);
        }
        // The override cursor belongs to the whole application; one left behind would spoil the
        // next round and later tests.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << distance;
    }
}

TEST(TabBar, DestroyedMidDragRestoresTheCursor)
{
    // On the heap, so that it can be deleted between the move and a release that never comes.
    auto* w = new BarWindow({40, 40}, 200);
    w->showActive();
    sendMouse(w->bar, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    sendMouse(w->bar, QEvent::MouseMove, QPoint(30, 5), Qt::NoButton, Qt::LeftButton);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    delete w;
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(TabBar, MnemonicSelectsItsTab)
{
    BarWindow w({40, 40}, 200);
    w.bar->setTabText(1, "&Beta");
    w.showActive();
    // The key goes to the window, not to the bar: Alt with the letter after the ampersand works
    // from anywhere in it.
    QTest::keyClick(&w.window, Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(w.bar->currentIndex(), 1);
}

TEST(TabBar, ArrowsAndWheelSkipDisabledTabsAndStopAtTheEnds)
{
    BarWindow w({30, 30, 30}, 200);
    w.bar->setTabEnabled(1, false);
    // The disabled tab 1 is passed over, and a second press at the last tab has nowhere to go.
    QTest::keyClick(w.bar, Qt::Key_Right);
    EXPECT_EQ(w.bar->currentIndex(), 2);
    QTest::keyClick(w.bar, Qt::Key_Right);
    EXPECT_EQ(w.bar->currentIndex(), 2);

    // A positive angle of 120 is one notch away from the user and leads to lower indexes, from 2
    // past the disabled 1 to 0.
    QWheelEvent up(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.bar, &up);
    EXPECT_EQ(w.bar->currentIndex(), 0);
    QApplication::sendEvent(w.bar, &up);
    EXPECT_EQ(w.bar->currentIndex(), 0);
}

TEST(TabBar, WindowWideKeysWrapOntoDisabledTabs)
{
    BarWindow w({30, 30, 30}, 200);
    w.showActive();
    w.bar->setTabEnabled(0, false); // the current tab moves on to 1
    ASSERT_EQ(w.bar->currentIndex(), 1);
    // Moves to the last tab, so that the next key has to wrap.
    w.bar->setCurrentIndex(2);

    QTest::keyClick(&w.window, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w.bar->currentIndex(), 0) << "last -> 0 even when disabled";
    QTest::keyClick(&w.window, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(w.bar->currentIndex(), 2) << "0 -> last";
    // Page Down walks backwards, from 2 to 1.
    QTest::keyClick(&w.window, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(w.bar->currentIndex(), 1);
    // The wrap to the last tab happens from index 0 alone. From 1 the only tab before is the
    // disabled 0, so the current tab stays.
    QTest::keyClick(&w.window, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(w.bar->currentIndex(), 1) << "no enabled tab before it: no wrap";
}

TEST(TabBar, MinimumWidthIsClamped)
{
    // The temporary window lives until the end of the whole expression, so its bar can still be
    // asked. 40 is raised to 128, and 3000 is cut to 2048.
    EXPECT_EQ(BarWindow({40}).bar->minimumSizeHint().width(), 128);
    EXPECT_EQ(BarWindow({40, 3000}).bar->minimumSizeHint().width(), 2048);
    EXPECT_EQ(BarWindow({40}).bar->minimumSizeHint().height(), kTabHeight);
}

TEST(TabBar, CloseIconIsTheBuiltInCross)
{
    BarWindow w({40});
    EXPECT_EQ(w.bar->closeIconSize(), QSize(10, 9));
    const QImage active = w.bar->closeIcon().pixmap(QSize(10, 9), QIcon::Active).toImage();
    EXPECT_EQ(active.pixelColor(0, 0), QColor(0xAA, 0, 0));
    EXPECT_EQ(active.pixelColor(1, 0), QColor(0xFF, 0, 0));
    EXPECT_EQ(active.pixelColor(2, 0).alpha(), 0);
    // An empty icon takes the close button away: its size and its rectangle become invalid.
    w.bar->setCloseIcon(QIcon());
    EXPECT_EQ(w.bar->closeIconSize(), QSize(-1, -1));
    EXPECT_FALSE(w.bar->closeRect(0).isValid());
}
