/*
 * Turns mouse and key events into selection changes on a SelectionTarget, with the work of a click
 * split between press and release. Without Shift, a press on an unselected item selects it at
 * once, while a press on a selected one changes nothing and leaves the decision to the release.
 * The controller keeps its own state between events: the press point for drags, the anchor for
 * Control clicks, and current as the fixed end of Shift ranges.
 */
#include "toolkit/lists/selection_controller.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "esl/esl_assert.h"

namespace {

// The other held buttons and the keyboard modifiers: the button that caused
// the event is left out.
int mouseFlags(const QMouseEvent* e)
{
    return static_cast<int>((e->buttons() ^ e->button())) | static_cast<int>(e->modifiers());
}

bool isNavigationKey(int key)
{
    switch (key)
    {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;
    default: return false;
    }
}

} // namespace

SelectionController::SelectionController(SelectionTarget* target) : target_(target)
{
    ESL_ASSERT(!!target_);
}

void SelectionController::selectOnPress(Item item, int flags)
{
    if (!item)
        return;
    // Reset by a press on any item, so that only a Control press that selected its item leaves an
    // anchor. Control-clicking an unselected A sets it and the release keeps A; a second
    // Control-click leaves it null and the release deselects A.
    anchor = nullptr;
    if (flags & Qt::ControlModifier)
    {
        // A selected item is toggled at release, so that it can still be
        // dragged.
        if (target_->isItemSelected(item))
            return;
        target_->setItemSelected(item, true);
        anchor = item;
        current = item;
    }
    else if (flags & Qt::ShiftModifier)
    {
        // current is not moved, so further Shift clicks extend from the same end: with current at
        // row 2, clicks on 5 and then 3 give 2 to 5 and then 2 to 3.
        target_->selectRange(current, item);
    }
    else
    {
        // A press on a selected item keeps the selection for a drag.
        if (target_->isItemSelected(item))
            return;
        target_->selectRange(nullptr, nullptr);
        target_->setItemSelected(item, true);
        current = item;
    }
}

void SelectionController::selectOnRelease(Item item, int button, int flags)
{
    if (!item)
        return;
    if (flags & Qt::ControlModifier)
    {
        if (!target_->isItemSelected(item) || button != Qt::LeftButton)
            return;
        // Selected by this very press: stays; selected before it: toggled off.
        target_->setItemSelected(item, item == anchor);
        current = item;
    }
    else if (flags & Qt::ShiftModifier)
    {
        return;
    }
    else
    {
        if (!target_->isItemSelected(item) || button != Qt::LeftButton)
            return;
        target_->selectRange(nullptr, nullptr);
        target_->setItemSelected(item, true);
        current = item;
    }
}

void SelectionController::mousePress(QMouseEvent* e)
{
    ESL_ASSERT(!!e);
    if (e->button() != Qt::LeftButton)
    {
        clearPressPoint();
        if (target_->bypass())
        {
            target_->baseMousePress(e);
            return;
        }
    }
    Item item = target_->itemAt(e->position().toPoint());
    selectOnPress(item, mouseFlags(e));
    if (item)
    {
        if (e->button() == Qt::LeftButton)
            pressPoint = PressPoint{e->position().toPoint(), false};
        target_->itemPressed();
        e->accept();
    }
    else
    {
        clearPressPoint();
        target_->baseMousePress(e);
    }
}

void SelectionController::mouseRelease(QMouseEvent* e)
{
    ESL_ASSERT(!!e);
    if (target_->bypass())
    {
        target_->baseMouseRelease(e);
        return;
    }
    selectOnRelease(target_->itemAt(e->position().toPoint()), e->button(), mouseFlags(e));
    e->accept();
}

void SelectionController::mouseMove(QMouseEvent* e)
{
    ESL_ASSERT(!!e);
    if (target_->bypass())
        return;
    if (!(e->buttons() & Qt::LeftButton))
    {
        clearPressPoint();
        return;
    }
    e->accept();
    if (pressPoint.empty)
        return;
    if ((pressPoint.pos - e->position().toPoint()).manhattanLength() >= QApplication::startDragDistance())
    {
        // Emptied before the drag starts, so that later moves of the same press cannot start a
        // second one. The two offsets are added: with a drag distance of 10, a move by 6 and 4
        // pixels is enough.
        clearPressPoint();
        target_->startDrag();
    }
}

void SelectionController::keyPress(QKeyEvent* e)
{
    ESL_ASSERT(!!e);
    if (!isNavigationKey(e->key()))
    {
        target_->baseKeyPress(e);
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            target_->activateCurrent();
        return;
    }
    // Shift is tested before Control here, but after it in the mouse methods, so with both held a
    // key extends the range while a click follows the Control rules.
    if (e->modifiers() & Qt::ShiftModifier)
    {
        target_->baseKeyPress(e);
        target_->selectRange(current, target_->currentItem());
    }
    else if (e->modifiers() & Qt::ControlModifier)
    {
        target_->baseKeyPress(e);
        current = target_->currentItem();
    }
    else
    {
        // The old selection goes before the base class moves the current item; the new item is
        // then selected only if the base has not already done so.
        target_->selectRange(nullptr, nullptr);
        target_->baseKeyPress(e);
        Item item = target_->currentItem();
        if (item && !target_->isItemSelected(item))
            target_->setItemSelected(item, true);
        current = item;
    }
}
