// The selection rules of the toolkit's lists for any list widget: a click on
// a selected item acts at release, Shift selects ranges, Control toggles, a
// drag starts after the platform's drag distance, and keys move the current
// item. The widget implements SelectionTarget and forwards its events.
#pragma once

#include <QPoint>

class QKeyEvent;
class QMouseEvent;

class SelectionTarget
{
public:
    // Items are opaque to the controller.
    using Item = void*;

    virtual ~SelectionTarget() = default;

    // True when the widget wants the mouse handled by its own base class.
    virtual bool bypass() = 0;
    virtual void setItemSelected(Item item, bool selected) = 0;
    // Selects exactly the items from from to to; (null, null) clears the
    // selection.
    virtual void selectRange(Item from, Item to) = 0;
    virtual void itemPressed() = 0;
    // The item under a viewport point, null for none.
    virtual Item itemAt(const QPoint& pos) = 0;
    virtual Item currentItem() = 0;
    virtual void startDrag() = 0;
    virtual bool isItemSelected(Item item) = 0;
    // Return or Enter was pressed.
    virtual void activateCurrent() = 0;
    virtual void baseMousePress(QMouseEvent* event) = 0;
    virtual void baseMouseRelease(QMouseEvent* event) = 0;
    // The widget's own key handling, which moves the current item.
    virtual void baseKeyPress(QKeyEvent* event) = 0;
};

class SelectionController
{
public:
    using Item = SelectionTarget::Item;

    explicit SelectionController(SelectionTarget* target);

    void mousePress(QMouseEvent* e);
    void mouseRelease(QMouseEvent* e);
    void mouseMove(QMouseEvent* e);
    void keyPress(QKeyEvent* e);
    void setCurrent(Item item) { current = item; }

    void selectOnPress(Item item, int flags);
    void selectOnRelease(Item item, int button, int flags);

    // The last left press on an item; empty once a drag started from it, on
    // a press elsewhere and when the left button is no longer held.
    struct PressPoint
    {
        QPoint pos;
        bool empty = true;
    };
    PressPoint pressPoint;
    // The item selected by the last Control press.
    Item anchor = nullptr;
    // The fixed end of Shift ranges.
    Item current = nullptr;

private:
    void clearPressPoint() { pressPoint = PressPoint{}; }

    SelectionTarget* target_;
};
