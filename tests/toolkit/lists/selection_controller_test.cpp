/*
 * Tests the controller that turns mouse and key events into selection changes, with no real widget
 * involved. It talks to its list through the SelectionTarget interface; FakeTarget implements that
 * with a set of selected row numbers and counters for the calls it receives. Tests hand events
 * straight to the controller, then check the target's selection and the controller's own current
 * item. That item is the anchor for ranges and is separate from the target's current row.
 */
#include "toolkit/lists/selection_controller.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <set>

namespace {

constexpr int kRows = 4;
constexpr int kRowHeight = 10;

// Four rows of 10 pixels from y = 0; ranges and keys move over row numbers.
class FakeTarget : public SelectionTarget
{
public:
    // When true, the controller passes presses and releases on to the widget and leaves the
    // selection alone.
    bool bypass() override { return bypassMouse; }
    void setItemSelected(Item item, bool on) override
    {
        if (on)
            selected.insert(rowOf(item));
        else
            selected.erase(rowOf(item));
    }
    // A null start selects the end row alone.
    void selectRange(Item from, Item to) override
    {
        // A range replaces the old selection, and a null end leaves it empty.
        selected.clear();
        if (!to)
            return;
        const int a = from ? rowOf(from) : rowOf(to);
        const int b = rowOf(to);
        // The ends may come in either order: from 3 to 1 selects rows 1, 2 and 3.
        for (int i = std::min(a, b); i <= std::max(a, b); ++i)
            selected.insert(i);
    }
    void itemPressed() override { ++pressed; }
    Item itemAt(const QPoint& pos) override
    {
        const int row = pos.y() / kRowHeight;
        // The sign needs its own check, because division truncates towards zero: y = -5 would
        // otherwise give row 0.
        return pos.y() >= 0 && row < kRows ? item(row) : nullptr;
    }
    Item currentItem() override { return currentRow >= 0 ? item(currentRow) : nullptr; }
    void startDrag() override { ++drags; }
    bool isItemSelected(Item item) override { return selected.count(rowOf(item)) > 0; }
    void activateCurrent() override { ++activated; }
    void baseMousePress(QMouseEvent*) override { ++basePresses; }
    void baseMouseRelease(QMouseEvent*) override { ++baseReleases; }
    // Moves the current row and leaves the selection untouched, as selecting is the controller's
    // work. The row is kept within 0 and 3, and Down from -1, no row, gives 0.
    void baseKeyPress(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Down)
            currentRow = std::min(currentRow + 1, kRows - 1);
        else if (e->key() == Qt::Key_Up)
            currentRow = std::max(currentRow - 1, 0);
    }

    Item item(int row) { return &slots_[row]; }
    // An item is the address of a slot, and its row is the distance from the start of the array.
    // This holds only for items of the same target; the values in the slots play no part.
    int rowOf(Item item) const { return static_cast<int>(static_cast<const int*>(item) - slots_); }

    bool bypassMouse = false;
    std::set<int> selected;
    int currentRow = -1;
    int pressed = 0;
    int drags = 0;
    int activated = 0;
    int basePresses = 0;
    int baseReleases = 0;

private:
    int slots_[kRows] = {};
};

// The middle of the row, so row 1 gives y = 15.
QPoint rowPoint(int row)
{
    return QPoint(5, row * kRowHeight + kRowHeight / 2);
}

// The button is the one that caused the event, the held set is the state after it. A release
// therefore holds nothing, and a move has no button of its own.
QMouseEvent mouseEvent(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held,
                       Qt::KeyboardModifiers modifiers = {})
{
    return QMouseEvent(type, QPointF(pos), QPointF(pos), button, held, modifiers);
}

class SelectionControllerTest : public ::testing::Test
{
protected:
    void press(QPoint pos, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent e = mouseEvent(QEvent::MouseButtonPress, pos, button, button, modifiers);
        controller_.mousePress(&e);
    }
    void release(QPoint pos, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent e = mouseEvent(QEvent::MouseButtonRelease, pos, button, Qt::NoButton, modifiers);
        controller_.mouseRelease(&e);
    }
    void move(QPoint pos, Qt::MouseButtons held = Qt::LeftButton)
    {
        QMouseEvent e = mouseEvent(QEvent::MouseMove, pos, Qt::NoButton, held);
        controller_.mouseMove(&e);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QKeyEvent e(QEvent::KeyPress, key, modifiers);
        controller_.keyPress(&e);
    }

    FakeTarget target_;
    // Keeps a pointer to the target, which is declared first and so outlives the controller.
    SelectionController controller_{&target_};
};

struct ClickCase
{
    const char* name;
    std::set<int> before;
    // Row of the anchor before the click, or -1 for none; currentAfter uses the same convention.
    int current;
    Qt::KeyboardModifiers modifiers;
    int row;
    std::set<int> afterPress;
    std::set<int> afterRelease;
    int currentAfter;
};

TEST_F(SelectionControllerTest, ClicksSelectAtPressOrRelease)
{
    // A plain press on a selected row leaves {0, 1, 2} whole, since it may begin a drag, and the
    // release narrows it to {1}. Control on a selected row likewise waits for the release to
    // remove it. On unselected rows the press acts at once. Shift selects from the anchor without
    // moving it: anchor 1 and a click on 3 give 1 to 3. With no anchor, the range has a null start
    // and covers the clicked row alone.
    const ClickCase cases[] = {
        {"plain on one row of three", {0, 1, 2}, 0, Qt::NoModifier, 1, {0, 1, 2}, {1}, 1},
        {"plain on unselected", {0}, 0, Qt::NoModifier, 2, {2}, {2}, 2},
        {"control on selected", {0, 1}, 0, Qt::ControlModifier, 1, {0, 1}, {0}, 1},
        {"control on unselected", {0}, 0, Qt::ControlModifier, 2, {0, 2}, {0, 2}, 2},
        {"shift from current", {1}, 1, Qt::ShiftModifier, 3, {1, 2, 3}, {1, 2, 3}, 1},
        {"shift without current", {}, -1, Qt::ShiftModifier, 2, {2}, {2}, -1},
    };
    for (const ClickCase& c : cases)
    {
        // Fresh objects for each case, so that the press counter starts at 0 and no earlier press
        // lingers.
        FakeTarget target;
        SelectionController controller(&target);
        target.selected = c.before;
        controller.setCurrent(c.current >= 0 ? target.item(c.current) : nullptr);

        QMouseEvent down =
            mouseEvent(QEvent::MouseButtonPress, rowPoint(c.row), Qt::LeftButton, Qt::LeftButton, c.modifiers);
        controller.mousePress(&down);
        EXPECT_EQ(target.selected, c.afterPress) << c.name;
        EXPECT_EQ(target.pressed, 1) << c.name;
        QMouseEvent up =
            mouseEvent(QEvent::MouseButtonRelease, rowPoint(c.row), Qt::LeftButton, Qt::NoButton, c.modifiers);
        controller.mouseRelease(&up);
        EXPECT_EQ(target.selected, c.afterRelease) << c.name;
        EXPECT_EQ(controller.current, c.currentAfter >= 0 ? target.item(c.currentAfter) : nullptr) << c.name;
    }
}

TEST_F(SelectionControllerTest, PressOutsideItemsGoesToTheWidget)
{
    target_.selected = {1};
    // The rows end at y = 40, so no item is hit: the widget gets the press, the selection stays,
    // and no drag can start from here.
    press(QPoint(5, 100));
    EXPECT_EQ(target_.selected, std::set<int>{1});
    EXPECT_EQ(target_.basePresses, 1);
    EXPECT_EQ(target_.pressed, 0);
    EXPECT_TRUE(controller_.pressPoint.empty);
}

TEST_F(SelectionControllerTest, BypassHandsTheMouseToTheWidget)
{
    target_.bypassMouse = true;
    target_.selected = {0};
    // Without the bypass this press would select row 2 alone; here row 0 stays selected.
    press(rowPoint(2), {}, Qt::RightButton);
    release(rowPoint(2));
    EXPECT_EQ(target_.basePresses, 1);
    EXPECT_EQ(target_.baseReleases, 1);
    EXPECT_EQ(target_.selected, std::set<int>{0});
}

TEST_F(SelectionControllerTest, RightPressSelectsWithoutDragPoint)
{
    press(rowPoint(2), {}, Qt::RightButton);
    EXPECT_EQ(target_.selected, std::set<int>{2});
    // An empty press point means that later moves have nothing to measure a drag from.
    EXPECT_TRUE(controller_.pressPoint.empty);
}

// Dragging a multiple selection keeps it whole; the drag starts at the
// platform's distance (Manhattan) and once per press.
TEST_F(SelectionControllerTest, DragStartsOnceAfterTheDragDistance)
{
    target_.selected = {0, 1, 2};
    const QPoint start = rowPoint(1);
    const int distance = QApplication::startDragDistance();
    press(start);
    move(start + QPoint(distance - 1, 0));
    EXPECT_EQ(target_.drags, 0);
    // With a distance of 10, the move by (9, 0) measures 9 and starts nothing, while (9, 1)
    // measures 10 and does, although the straight line is only about 9.06 long.
    move(start + QPoint(distance - 1, 1));
    EXPECT_EQ(target_.drags, 1);
    move(start + QPoint(3 * distance, 0));
    EXPECT_EQ(target_.drags, 1);
    // No release has come, so the selection has not been narrowed to the pressed row.
    EXPECT_EQ(target_.selected, (std::set<int>{0, 1, 2}));
}

TEST_F(SelectionControllerTest, MoveWithoutLeftButtonForgetsThePress)
{
    press(rowPoint(1));
    // A move with no button held means the release was missed, so the press point is dropped. The
    // next move has the button down and is far enough away, but there is no start point left.
    move(rowPoint(1) + QPoint(50, 0), Qt::NoButton);
    move(rowPoint(1) + QPoint(50, 0));
    EXPECT_EQ(target_.drags, 0);
}

TEST_F(SelectionControllerTest, KeysMoveSelectAndExtend)
{
    // The widget's current row and the controller's anchor are set separately and have to agree at
    // the start.
    target_.currentRow = 0;
    controller_.setCurrent(target_.item(0));
    target_.selected = {0};

    // Each Shift+Down moves the widget's row, to 1 and then 2, while the anchor stays at 0, so the
    // range grows to 0 to 2.
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(target_.selected, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(controller_.current, target_.item(0));

    // Control moves the row and the anchor to 1 but keeps the selection.
    key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(target_.selected, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(controller_.current, target_.item(1));

    // A plain move selects the new row alone and makes it the anchor.
    key(Qt::Key_Down);
    EXPECT_EQ(target_.selected, std::set<int>{2});
    EXPECT_EQ(controller_.current, target_.item(2));

    // A letter key changes nothing, while Return and Enter activate once each.
    key(Qt::Key_A);
    key(Qt::Key_Return);
    key(Qt::Key_Enter);
    EXPECT_EQ(target_.activated, 2);
    EXPECT_EQ(target_.selected, std::set<int>{2});
}

// The check is in the constructor, so a null target fails there and not at the first event.
TEST(SelectionControllerDeathTest, NullTargetIsFatal)
{
    EXPECT_DEATH(SelectionController{nullptr}, "target_");
}

} // namespace
