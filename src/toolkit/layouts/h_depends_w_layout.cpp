/*
 * Sizes one widget item at a fixed ratio: a width is a height times ratio_, a height is a width
 * divided by it. setGeometry hands the item the result of fittedRect, and the size queries use the
 * same conversions. addItem takes over the item it is given, and the layout deletes it unless
 * takeAt has handed it back.
 */
#include "toolkit/layouts/h_depends_w_layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int MARGIN = 5;

// A tiny or huge ratio must not push a size out of what layouts can hold.
int truncatedSize(double value)
{
    // std::clamp lets NaN through, and converting NaN to int is undefined behaviour.
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, double(-QLAYOUTSIZE_MAX), double(QLAYOUTSIZE_MAX)));
}

} // namespace

HDependsWLayout::HDependsWLayout(QWidget* widget, QWidget* parent, double ratio) : QLayout(parent)
{
    setRatio(ratio);
    setContentsMargins(MARGIN, MARGIN, MARGIN, MARGIN);
    if (widget)
        addWidget(widget);
}

HDependsWLayout::~HDependsWLayout()
{
    // item_ is emptied before the delete, so a call back into the layout meanwhile finds no item.
    delete std::exchange(item_, nullptr);
}

void HDependsWLayout::setRatio(double ratio)
{
    // Written as a negation so that NaN is refused too; ratio_ stays positive for the division in
    // heightForWidth.
    if (!(ratio > 0))
        return;
    ratio_ = ratio;
    invalidate();
}

int HDependsWLayout::widthForHeight(int height) const
{
    return truncatedSize(height * ratio_);
}

void HDependsWLayout::addItem(QLayoutItem* item)
{
    if (item_)
    {
        qWarning("HDependsWLayout::addItem: item is already set");
        delete item;
        return;
    }
    if (item && item->widget())
        item_ = item;
    else
        delete item;
}

QLayoutItem* HDependsWLayout::itemAt(int index) const
{
    return index == 0 ? item_ : nullptr;
}

QLayoutItem* HDependsWLayout::takeAt(int index)
{
    if (index != 0)
        return nullptr;
    QLayoutItem* item = item_;
    item_ = nullptr;
    return item;
}

int HDependsWLayout::count() const
{
    return item_ ? 1 : 0;
}

Qt::Orientations HDependsWLayout::expandingDirections() const
{
    return {};
}

bool HDependsWLayout::hasHeightForWidth() const
{
    return true;
}

int HDependsWLayout::heightForWidth(int width) const
{
    return truncatedSize(width / ratio_);
}

QSize HDependsWLayout::minimumSize() const
{
    if (!item_)
        return QSize(-1, -1);
    const int width = item_->minimumSize().width();
    return QSize(width, heightForWidth(width));
}

QSize HDependsWLayout::sizeHint() const
{
    return minimumSize();
}

void HDependsWLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    if (item_)
        item_->setGeometry(fittedRect(rect));
}

QRect HDependsWLayout::fittedRect(const QRect& rect) const
{
    const QMargins margins = contentsMargins();
    const int availableWidth = rect.width() - margins.left() - margins.right();
    const int availableHeight = rect.height() - margins.top() - margins.bottom();
    int width = availableWidth;
    int height = heightForWidth(availableWidth);
    // At ratio 2 a rectangle of 310 by 110 with margins of 5 leaves 300 by 100; the full width
    // needs a height of 150, so the result is 200 by 100, starting 55 from the left.
    if (height > availableHeight)
    {
        height = availableHeight;
        width = widthForHeight(availableHeight);
    }
    return QRect(rect.left() + (rect.width() - width) / 2, rect.top() + margins.top(), width, height);
}
