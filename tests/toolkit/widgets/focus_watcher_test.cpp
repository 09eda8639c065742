/*
 * Focus moves between two panels of line edits and one edit outside them, and the watcher must
 * report the group that holds the focus, signalling only when that group changes. The fixture
 * builds the window; each focus test activates it before creating watchers. The last test checks
 * the sorted pointer map on its own, against a plain linear search.
 */
#include "toolkit/widgets/focus_watcher.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <array>

namespace {

class FocusWatcherTest : public ::testing::Test
{
protected:
    FocusWatcherTest()
    {
        auto* layout = new QVBoxLayout(&window);
        // The reference to the pointer lets the loop fill the array in place. The window owns the
        // panels and, through them, the fields.
        for (QWidget*& panel : panels)
        {
            panel = new QWidget(&window);
            layout->addWidget(panel);
            auto* fields = new QVBoxLayout(panel);
            fields->addWidget(new QLineEdit(panel));
            fields->addWidget(new QLineEdit(panel));
        }
        outside = new QLineEdit(&window);
        layout->addWidget(outside);
        inner = new QLineEdit(field(1, 1));
    }
    // Focus changes need an active window. Starting on the outside edit gives each test a state in
    // which no group has the focus.
    void showActive()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        outside->setFocus(Qt::OtherFocusReason);
    }
    QLineEdit* field(int panel, int index) const
    {
        // Only direct children are searched, so the inner edit, which sits inside a field, is
        // never mistaken for one of the panel's fields.
        return panels[panel]->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly).at(index);
    }

    QWidget window;
    std::array<QWidget*, 2> panels{};
    QLineEdit* outside = nullptr;
    QLineEdit* inner = nullptr; // a child of the second panel's second field
};

TEST_F(FocusWatcherTest, SignalsOnlyWhenTheFocusChangesGroup)
{
    showActive();
    FocusWatcher watcher(&window, {panels[0], panels[1]});
    QSignalSpy changed(&watcher, &FocusWatcher::changed);
    EXPECT_EQ(watcher.currentWidget(), nullptr);

    field(0, 0)->setFocus(Qt::OtherFocusReason);
    field(0, 1)->setFocus(Qt::OtherFocusReason);
    // Two focus moves but one signal: the second stays within the first panel.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(watcher.currentWidget(), panels[0]);

    // The inner edit is a grandchild of the panel, so membership is found by going up through the
    // parents. Moving on to the panel's first field adds no signal, hence 2.
    inner->setFocus(Qt::OtherFocusReason);
    field(1, 0)->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(watcher.currentWidget(), panels[1]);

    outside->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(changed.count(), 2) << "a widget outside every group is not watched";
    EXPECT_EQ(watcher.currentWidget(), panels[1]);
}

// A widget under two groups belongs to the one listed first.
TEST_F(FocusWatcherTest, OverlappingGroupsFollowTheListOrder)
{
    showActive();
    inner->setFocus(Qt::OtherFocusReason);
    // The focus is already on the inner edit when the watchers are made, so they must read the
    // current focus at construction and not wait for a change.
    FocusWatcher nestedFirst(&window, {field(1, 1), panels[1]});
    FocusWatcher panelFirst(&window, {panels[1], field(1, 1)});

    EXPECT_EQ(nestedFirst.currentWidget(), field(1, 1));
    EXPECT_EQ(panelFirst.currentWidget(), panels[1]);
}

TEST_F(FocusWatcherTest, ForgetsDestroyedWidgets)
{
    showActive();
    FocusWatcher watcher(&window, {panels[0], panels[1]});
    field(1, 0)->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(watcher.currentWidget(), panels[1]);
    QSignalSpy changed(&watcher, &FocusWatcher::changed);

    // Deleting the panel also destroys its focused field and takes it off the window's child list,
    // so the window will not delete it again. The pointer left in the array must not be used after
    // this.
    delete panels[1];
    EXPECT_EQ(watcher.currentWidget(), nullptr);

    field(0, 0)->setFocus(Qt::OtherFocusReason);
    // The count covers both the deletion and the move to the first panel, so only one of them may
    // signal.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(watcher.currentWidget(), panels[0]);
}

TEST(FocusWatcherDeathTest, ANullGroupIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QWidget group;

    EXPECT_DEATH(FocusWatcher(nullptr, {&group, nullptr}), "WidgetMapper::operator\\(\\)");
}

// Keys are cell addresses; values tell the order they were added in.
TEST(MapperTest, MergeSortIsStableAndTheSearchFindsTheFirstOfEqualKeys)
{
    std::array<int, 4> cells{};
    using IntMapper = Mapper<int*, int>;
    // The cell index runs 1, 0, 3, 2 and then repeats, so keys are duplicated from five entries
    // on. With five, cell 1 holds the values 0 and 4 and the search must return 0. The small
    // counts cover the empty map and absent keys.
    for (int count = 0; count <= 11; ++count)
    {
        SCOPED_TRACE(count);
        IntMapper map;
        for (int i = 0; i < count; ++i)
            map.add(&cells[static_cast<size_t>((i * 3 + 1) % 4)], i);
        map.sort();

        const auto& pairs = map.pairs();
        ASSERT_EQ(pairs.size(), static_cast<size_t>(count));
        for (size_t i = 1; i < pairs.size(); ++i)
        {
            ASSERT_LE(pairs[i - 1].first, pairs[i].first);
            if (pairs[i - 1].first == pairs[i].first)
            {
                // Values are added in rising order, so equal keys with rising values prove that
                // the sort kept their order.
                EXPECT_LT(pairs[i - 1].second, pairs[i].second);
            }
        }
        for (int& cell : cells)
        {
            const auto found = std::find_if(pairs.begin(), pairs.end(), [&cell](auto& p) { return p.first == &cell; });
            // No stored value is negative, so -1 can only mean that the key was not found.
            EXPECT_EQ(map.find(&cell, -1), found == pairs.end() ? -1 : found->second);
        }
    }
}

} // namespace
