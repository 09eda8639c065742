/*
 * Checks a tab widget whose tabs can wrap into several rows, and a wrapper that can float its
 * child as a separate window. The tab tests start from ThreePages, which fills a TabWidget with
 * three pages; its width decides whether the tabs need one row or two. The tests then act through
 * public calls or a synthesized key press and compare pages, tabs and indices. Pages are tracked
 * by pointer, since a row change can renumber them.
 */
#include "toolkit/layouts/tabwidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Tabs 40 pixels wide, so three of them make two rows in 100 pixels.
class FortyPixelTabBar : public TabBar
{
public:
    QSize tabSizeHint(int index) const override
    {
        return index >= 0 && index < count() ? QSize(40, 20) : QSize(-1, -1);
    }
};

struct ThreePages
{
    explicit ThreePages(int width = 100)
    {
        // Installed before the first addTab, so every tab is measured by the fixed hint: 3 * 40 =
        // 120 overflows the default width of 100 but fits in 400.
        widget.setTabBar(new FortyPixelTabBar);
        widget.resize(width, 200);
        for (int i = 0; i < 3; ++i)
        {
            pages[i] = new QWidget;
            widget.addTab(pages[i], QString("P%1").arg(i));
        }
    }
    // Every tab i must name page i.
    void expectInStep() const
    {
        // Goes from the page to its index to the tab text, so the check holds in whatever order
        // the rows have put the pages.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(widget.tabText(widget.indexOf(pages[i])), QString("P%1").arg(i));
        EXPECT_EQ(widget.currentWidget(), widget.widget(widget.currentIndex()));
    }
    TabWidget widget;
    QWidget* pages[3] = {};
};

void sendKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers)
{
    // sendEvent delivers before it returns, and straight to the given widget whatever has the
    // focus, so the event can live on the stack.
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(TabWidget, UpperRowSelectionKeepsPagesAndTabsInStep)
{
    ThreePages t;
    t.widget.show();
    // The first page's tab was current and alone in the top row: both moved.
    t.expectInStep();
    EXPECT_EQ(t.widget.currentWidget(), t.pages[0]);

    QSignalSpy changed(&t.widget, &TabWidget::currentChanged);
    // Remembered as a pointer because selecting index 0 moves its row down: the same page is found
    // at index 2 afterwards, and the signal already carries that new index.
    QWidget* upper = t.widget.widget(0);
    t.widget.tabBar()->setCurrentIndex(0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 2);
    EXPECT_EQ(t.widget.currentWidget(), upper);
    EXPECT_EQ(t.widget.currentIndex(), 2);
    t.expectInStep();
}

TEST(TabWidget, InsertBeyondTheEndAppends)
{
    ThreePages t(400);
    auto* page = new QWidget;
    EXPECT_EQ(t.widget.insertTab(99, page, "P3"), 3);
    EXPECT_EQ(t.widget.widget(3), page);
    EXPECT_EQ(t.widget.tabText(3), "P3");
    EXPECT_EQ(t.widget.insertTab(0, nullptr, "none"), -1);
    EXPECT_EQ(t.widget.count(), 4);
}

TEST(TabWidget, DisablingATabDisablesItsPage)
{
    ThreePages t(400);
    t.widget.setTabEnabled(1, false);
    EXPECT_FALSE(t.pages[1]->isEnabled());
    EXPECT_FALSE(t.widget.isTabEnabled(1));
    t.widget.setTabEnabled(1, true);
    EXPECT_TRUE(t.pages[1]->isEnabled());
}

TEST(TabWidget, RemovedPageStaysTheCallers)
{
    ThreePages t(400);
    // The QPointer would turn null if removeTab deleted the page. After the removal the page
    // belongs to the test, which deletes it at the end.
    QPointer<QWidget> page = t.pages[0];
    t.widget.removeTab(0);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(t.widget.count(), 2);
    EXPECT_EQ(t.widget.indexOf(page), -1);
    t.widget.removeTab(7); // no such page: ignored
    EXPECT_EQ(t.widget.count(), 2);
    delete page;
}

TEST(TabWidget, ControlTabReachingTheWidgetWrapsOverEnabledTabs)
{
    ThreePages t(400);
    ASSERT_EQ(t.widget.currentIndex(), 0);
    sendKey(&t.widget, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(t.widget.currentIndex(), 2);
    sendKey(&t.widget, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(t.widget.currentIndex(), 0);

    t.widget.setTabEnabled(1, false);
    t.widget.setTabEnabled(2, false);
    t.widget.setCurrentIndex(0);
    sendKey(&t.widget, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(t.widget.currentIndex(), 0) << "only disabled others: the current tab stays";
}

TEST(TabWidget, InstallingTheInstalledBarDeletesNothing)
{
    ThreePages t(400);
    QPointer<TabBar> bar = t.widget.tabBar();
    t.widget.setTabBar(bar);
    ASSERT_FALSE(bar.isNull());
    EXPECT_EQ(t.widget.tabBar(), bar);

    // Unlike reinstalling the same bar, a replacement destroys the old bar within the call and
    // takes the widget as its parent.
    auto* replacement = new TabBar;
    t.widget.setTabBar(replacement);
    EXPECT_TRUE(bar.isNull());
    EXPECT_EQ(replacement->parentWidget(), &t.widget);
}

TEST(ChildWrapper, FloatsItsChildAndTakesItBack)
{
    QWidget window;
    window.resize(300, 200);
    auto* wrapper = new ChildWrapper(&window);
    auto* child = new QWidget;
    wrapper->setChild(child);
    // Parented to the wrapper beforehand, so it is freed along with the wrapper even though
    // setChild keeps the first child.
    wrapper->setChild(new QWidget(wrapper)); // the first child stays
    EXPECT_EQ(wrapper->child(), child);

    child->resize(260, 180);
    wrapper->attachChild();
    EXPECT_EQ(child->parentWidget(), wrapper);
    EXPECT_EQ(window.size(), QSize(260, 180));
    EXPECT_TRUE(window.isVisible());

    window.resize(320, 240);
    wrapper->detachChild();
    EXPECT_EQ(child->parentWidget(), nullptr);
    EXPECT_TRUE(child->isWindow());
    EXPECT_EQ(child->size(), QSize(320, 240));
    EXPECT_TRUE(child->isVisible()) << "it shows where the visible window was";
    wrapper->detachChild(); // already floating: nothing happens
    EXPECT_EQ(child->parentWidget(), nullptr);

    child->resize(250, 150);
    // Attaching gives the window the child's size again, and puts the child back under the
    // stack-allocated window, which then destroys it.
    wrapper->attachChild();
    EXPECT_EQ(child->parentWidget(), wrapper);
    EXPECT_EQ(window.size(), QSize(250, 150));
}
