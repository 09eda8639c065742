/*
 * Checks a layout that sets items in rows and starts a new row when the width runs out. The
 * fixture adds items of fixed size and keeps pointers to them, so that after setGeometry() a test
 * can read back where each one went. Other tests cover the height for a width, the size limits,
 * access by index, nesting in a parent layout and the failure on a null item.
 */
#include "toolkit/layouts/flow_layout.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "fakes/fixed_layout_item.h"

namespace {

class FlowLayoutTest : public ::testing::Test
{
protected:
    FixedLayoutItem* add(QSize hint, Qt::Orientations expanding = {})
    {
        // The hint is passed as the minimum too.
        auto* item = new FixedLayoutItem(hint, expanding, hint);
        layout_.addItem(item);
        items_.push_back(item);
        return item;
    }

    // The spacing of 10 applies between neighbours in a row and between rows.
    FlowLayout layout_{10};
    std::vector<FixedLayoutItem*> items_;
};

// Five 30 x 20 items at width 100: two per row, a third would leave -10.
TEST_F(FlowLayoutTest, FillsRowsAgainstTheWidth)
{
    for (int i = 0; i < 5; ++i)
        add(QSize(30, 20));

    // Three rows of 20 and two gaps of 10.
    EXPECT_EQ(layout_.heightForWidth(100), 80);
    layout_.setGeometry(QRect(5, 7, 100, 80));

    const QPoint expected[] = {{5, 7}, {45, 7}, {5, 37}, {45, 37}, {5, 67}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(items_[i]->geometry(), QRect(expected[i], QSize(30, 20))) << i;
}

TEST_F(FlowLayoutTest, TooWideItemTakesARowOfItsOwn)
{
    add(QSize(30, 20));
    FixedLayoutItem* wide = add(QSize(150, 10));
    FixedLayoutItem* last = add(QSize(30, 20));

    layout_.setGeometry(QRect(0, 0, 100, 70));

    // The item keeps its 150 pixels although the rectangle has 100. Its row is 10 high, so the
    // next one starts at 30 + 10 + 10 = 50.
    EXPECT_EQ(wide->geometry(), QRect(0, 30, 150, 10));
    EXPECT_EQ(last->geometry(), QRect(0, 50, 30, 20));
    EXPECT_EQ(layout_.heightForWidth(100), 70);
}

// 15 pixels spare between two expanding items: 7.5 rounds up to 8 for the
// first, the second gets the 7 left; a lower item is centred in its row.
TEST_F(FlowLayoutTest, SparesWidthToExpandingItems)
{
    FixedLayoutItem* first = add(QSize(30, 20), Qt::Horizontal);
    FixedLayoutItem* second = add(QSize(45, 10), Qt::Horizontal);

    layout_.setGeometry(QRect(0, 0, 100, 20));

    EXPECT_EQ(first->geometry(), QRect(0, 0, 38, 20));
    // It starts at 38 + 10 = 48 and is 45 + 7 = 52 wide; (20 - 10) / 2 = 5 centres it.
    EXPECT_EQ(second->geometry(), QRect(48, 5, 52, 10));
}

TEST_F(FlowLayoutTest, NarrowRectanglesKeepTheLayoutWidth)
{
    for (int i = 0; i < 5; ++i)
        add(QSize(30, 20));
    layout_.setGeometry(QRect(0, 0, 100, 80));

    // Width 1 is answered with the width of 100 set before, so setGeometry() has to come first.
    // Widths 70 and 0 give one item per row: 5 x 20 + 4 x 10 = 140. At 70 two items would fill the
    // width exactly, which does not count as fitting.
    EXPECT_EQ(layout_.heightForWidth(1), 80);
    EXPECT_EQ(layout_.heightForWidth(70), 140);
    EXPECT_EQ(layout_.heightForWidth(0), 140);
}

TEST_F(FlowLayoutTest, MinimumSizeIsTheHeightAtTheWidestMinimum)
{
    EXPECT_EQ(layout_.minimumSize(), QSize(-1, 0));
    EXPECT_EQ(layout_.maximumSize(), QSize(-1, -1));

    layout_.addItem(new FixedLayoutItem(QSize(30, 20), {}, QSize(30, 20), QSize(100, 50)));
    layout_.addItem(new FixedLayoutItem(QSize(30, 20), {}, QSize(20, 25), QSize(200, 60)));

    // The widest minimum is 30, where each item gets its own row: 20 + 10 + 20 = 50.
    EXPECT_EQ(layout_.minimumSize(), QSize(30, 50));
    EXPECT_EQ(layout_.sizeHint(), layout_.minimumSize());
    // The maximums add up with one spacing, less 1: 100 + 200 + 10 - 1 = 309 and 50 + 60 + 10 - 1
    // = 119.
    EXPECT_EQ(layout_.maximumSize(), QSize(309, 119));
    EXPECT_EQ(layout_.expandingDirections(), Qt::Orientations(Qt::Horizontal));
    EXPECT_TRUE(layout_.hasHeightForWidth());
}

TEST_F(FlowLayoutTest, MaximumSizeIsCappedBeyondTheIntRange)
{
    // Two of these still fit an int, the third takes the plain sum past INT_MAX.
    for (int i = 0; i < 3; ++i)
        layout_.addItem(new FixedLayoutItem(QSize(30, 20), {}, QSize(0, 0), QSize(INT_MAX / 2, INT_MAX / 2)));

    EXPECT_EQ(layout_.maximumSize(), QSize(QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX));
}

TEST_F(FlowLayoutTest, ItemsByIndex)
{
    FixedLayoutItem* first = add(QSize(30, 20));
    FixedLayoutItem* second = add(QSize(30, 20));

    EXPECT_EQ(layout_.count(), 2);
    EXPECT_EQ(layout_.itemAt(1), second);
    EXPECT_EQ(layout_.itemAt(-1), nullptr);
    EXPECT_EQ(layout_.itemAt(2), nullptr);
    EXPECT_EQ(layout_.takeAt(2), nullptr);
    // Taking an item hands it to the caller, who must delete it; the later items move down one
    // index.
    EXPECT_EQ(layout_.takeAt(0), first);
    delete first;
    EXPECT_EQ(layout_.count(), 1);
    EXPECT_EQ(layout_.itemAt(0), second);
}

TEST_F(FlowLayoutTest, JoinsItsParentLayout)
{
    FlowLayout outer(5);
    auto* inner = new FlowLayout(&outer, 3);

    EXPECT_EQ(outer.itemAt(0), inner);
    EXPECT_EQ(inner->parent(), &outer);
    EXPECT_EQ(inner->spacing(), 3);
}

TEST(FlowLayoutDeathTest, MissingItemIsFatal)
{
    // Runs the death test in a freshly started process instead of a bare fork, which is unreliable
    // once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FlowLayout layout(10);
    layout.addItem(nullptr);

    // Adding null is accepted; the program ends when the rows are worked out.
    EXPECT_DEATH(layout.heightForWidth(100), "RowIsolator::append");
}

} // namespace
