/*
 * Shows one widget at a fraction of the width its base class fits, moved by offset_. setGeometry
 * sizes the picture and scales the offset along with it. The mover filters the widget's mouse
 * events and turns a drag into setOffset calls; each of these stores the offset and asks for a new
 * layout pass, which moves the widget.
 */
#include "toolkit/layouts/pip_layout.h"

#include <algorithm>

#include <QMouseEvent>
#include <QWidget>

// A widget passed here is added by the base constructor, where the base addItem runs, so it gets
// no mover. For dragging, pass null, call setMovable, then add the widget.
PIPLayout::PIPLayout(QWidget* widget, QWidget* parent, double sizeRatio, double ratio)
    : HDependsWLayout(widget, parent, ratio)
{
    setSizeRatio(sizeRatio);
}

void PIPLayout::setSizeRatio(double sizeRatio)
{
    if (sizeRatio > 1.0)
    {
        qWarning("PIPLayout::setSizeRatio: size ratio for child widget can't be greater that 1.0");
        sizeRatio = 1.0;
    }
    sizeRatio_ = sizeRatio;
}

void PIPLayout::setOffset(const QPoint& offset)
{
    offset_ = offset;
    if (item())
        item()->widget()->updateGeometry();
}

void PIPLayout::addItem(QLayoutItem* item)
{
    HDependsWLayout::addItem(item);
    // The stored item is tested because the base may have refused and deleted the argument.
    if (movable_ && !mover_ && this->item())
    {
        mover_ = new PIPMover(this);
        this->item()->widget()->installEventFilter(mover_);
    }
}

void PIPLayout::setGeometry(const QRect& rect)
{
    // The direct base is skipped: it would stretch the widget over the fitted area and lose the
    // old size that rescaledOffset needs.
    QLayout::setGeometry(rect);
    if (!item())
        return;
    const QRect fitted = fittedRect(rect);
    const int pictureWidth = static_cast<int>(fitted.width() * sizeRatio_);
    const QRect picture(fitted.topLeft(), QSize(pictureWidth, heightForWidth(pictureWidth)));
    const QRect current = item()->geometry();
    // With no old size there is no scale, and an empty new size would wipe the offset out.
    const bool unchanged =
        (current.width() == 0 && current.height() == 0) || picture.size().isNull() || picture == current;
    if (!unchanged && !offset_.isNull())
        offset_ = rescaledOffset(current, picture.size());
    item()->setGeometry(picture.translated(offset_));
}

// The offset keeps its place relative to the picture's size; a coordinate
// whose old extent is 0 has no scale to go by and stays.
QPoint PIPLayout::rescaledOffset(const QRect& from, const QSize& to) const
{
    // Multiplying first keeps the fraction: from 100 to 150 wide, an x of 20 becomes 150 * 20 /
    // 100 = 30.
    const int x = from.width() != 0 ? to.width() * offset_.x() / from.width() : offset_.x();
    const int y = from.height() != 0 ? to.height() * offset_.y() / from.height() : offset_.y();
    return QPoint(x, y);
}

PIPLayout::PIPMover::PIPMover(PIPLayout* layout) : QObject(layout), layout_(layout) {}

bool PIPLayout::PIPMover::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return QObject::eventFilter(watched, event);
    const QPoint local = static_cast<QMouseEvent*>(event)->position().toPoint();
    // The widget moves during the drag, so points are compared in the parent's coordinates.
    const QPoint inParent = static_cast<QWidget*>(watched)->mapToParent(local);
    if (type == QEvent::MouseButtonPress)
    {
        if (lastDragPoint_.isNull())
            lastDragPoint_ = inParent;
    }
    else if (type == QEvent::MouseButtonRelease)
    {
        lastDragPoint_ = QPoint();
    }
    else if (!lastDragPoint_.isNull())
    {
        moveBy(inParent);
    }
    return true;
}

// The picture moves only where it stays wholly inside the fitted area and
// off its top and left edges.
void PIPLayout::PIPMover::moveBy(const QPoint& to)
{
    const QPoint proposed = layout_->offset() + (to - lastDragPoint_);
    lastDragPoint_ = to;
    const QWidget* parent = layout_->parentWidget();
    if (!parent || !layout_->item())
        return;
    const QWidget* picture = layout_->item()->widget();
    const QMargins margins = layout_->contentsMargins();
    int availableWidth = parent->width() - margins.left() - margins.right();
    int availableHeight = parent->height() - margins.top() - margins.bottom();
    // Same fit as fittedRect: 300 by 100 at ratio 2 is cut to 200 by 100.
    availableHeight = std::min(availableHeight, layout_->heightForWidth(availableWidth));
    availableWidth = std::min(availableWidth, layout_->widthForHeight(availableHeight));
    if (proposed.x() > 0 && proposed.y() > 0 && proposed.x() + picture->width() <= availableWidth &&
        proposed.y() + picture->height() <= availableHeight)
        layout_->setOffset(proposed);
}
