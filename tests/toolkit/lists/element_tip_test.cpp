/*
 * Checks that a tree cell too narrow for its text shows the full text as a tool tip, and that
 * other cells show none. The fixture shows a tree with one item, whose first text fits its column
 * and whose second does not. Requests go to the viewport as help events, the way Qt sends them,
 * while one test calls the hint provider directly to see the rectangle and widget it hands back.
 */
#include "toolkit/lists/element_tip.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

namespace {

constexpr int COLUMN_WIDTH = 80;

class ElementTipTest : public ::testing::Test
{
protected:
    ElementTipTest()
    {
        view.setColumnCount(2);
        // Otherwise the last column would grow to fill the 300 pixels and might no longer cut its
        // text off.
        view.header()->setStretchLastSection(false);
        view.setColumnWidth(0, COLUMN_WIDTH);
        view.setColumnWidth(1, COLUMN_WIDTH);
        item = new QTreeWidgetItem(&view, {QStringLiteral("a"), QStringLiteral("a text far too long for its cell")});
        view.resize(300, 200);
        new ElementTip(&view, new ListViewHintProvider(&view));
        view.show();
        // Window activation hides any tip: let it happen before the first.
        QApplication::setActiveWindow(&view);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
    }
    // The tip belongs to the application, not to the view, and could otherwise last into the next
    // test.
    ~ElementTipTest() override { QToolTip::hideText(); }

    // Asks for a tip at the middle of the cell; returns whether the tip
    // handled the request.
    bool askAt(int column)
    {
        const QRect row = view.visualItemRect(item);
        const QPoint pos(view.header()->sectionViewportPosition(column) + view.columnWidth(column) / 2,
                         row.center().y());
        QHelpEvent event(QEvent::ToolTip, pos, view.viewport()->mapToGlobal(pos));
        QApplication::sendEvent(view.viewport(), &event);
        // A help event starts out accepted, so false means that it was ignored on its way.
        return event.isAccepted();
    }

    QTreeWidget view;
    QTreeWidgetItem* item = nullptr;
};

TEST_F(ElementTipTest, ACutOffCellShowsItsFullTextUntilTheMouseLeaves)
{
    EXPECT_FALSE(askAt(0)) << "a cell whose text fits has no tip";
    EXPECT_FALSE(QToolTip::isVisible());

    EXPECT_TRUE(askAt(1));
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("a text far too long for its cell"));

    const QRect row = view.visualItemRect(item);
    // The middle of column 0: same row, but outside the rectangle of the cell the tip belongs to.
    const QPoint outside(COLUMN_WIDTH / 2, row.center().y());
    QMouseEvent leave(QEvent::MouseMove, outside, view.viewport()->mapToGlobal(outside), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &leave);
    // The tip disappears with a short delay, so its state right after sendEvent would prove
    // nothing.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
}

// The rectangle is the cut-off cell, in viewport coordinates, for the view.
TEST_F(ElementTipTest, TheProviderNamesTheCellAndTheView)
{
    ListViewHintProvider provider(&view);
    const QRect row = view.visualItemRect(item);
    QRect rect;
    // Passed in as the viewport and replaced by the provider with the view itself.
    QWidget* widget = view.viewport();

    const QString text = provider.hint(QPoint(COLUMN_WIDTH + 10, row.center().y()), rect, widget);

    EXPECT_EQ(text, QStringLiteral("a text far too long for its cell"));
    EXPECT_EQ(rect, QRect(COLUMN_WIDTH, row.top(), COLUMN_WIDTH, row.height()));
    EXPECT_EQ(widget, &view);
    // This point lies below the only row, where there is no item to name.
    EXPECT_EQ(provider.hint(QPoint(COLUMN_WIDTH + 10, row.bottom() + 20), rect, widget), QString());
}

// Column 0 also counts the tree's indentation of the item.
TEST_F(ElementTipTest, TheIndentOfTheFirstColumnCounts)
{
    const int textWidth = view.fontMetrics().horizontalAdvance(QStringLiteral("a"));
    // With a text 7 wide and an indentation of 20 the column is 29 wide. The decorated row has 9
    // left for the text, too few with the cell's margins; without root decoration the row has all
    // 29.
    view.setColumnWidth(0, textWidth + 2 + view.indentation());
    EXPECT_TRUE(askAt(0));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("a"));

    view.setRootIsDecorated(false);
    EXPECT_FALSE(askAt(0));
}

TEST(ElementTipDeathTest, AMissingViewOrProviderIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTreeWidget view;

    EXPECT_DEATH(new ElementTip(&view, nullptr), "!!provider_");
    EXPECT_DEATH(new ElementTip(nullptr, new ListViewHintProvider(&view)), "!!view");
}

} // namespace
