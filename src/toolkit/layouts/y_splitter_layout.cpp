// The splitter's layout: its size limits and hints, and how the chain
// solver shares the contents out among the widgets and handles.
#include <algorithm>

#include <QApplication>

#include "toolkit/layouts/chain_solver.h"
#include "toolkit/layouts/splitter_geometry.h"
#include "toolkit/layouts/y_splitter.h"
#include "toolkit/layouts/y_splitter_private.h"

namespace {

// Larger than any real extent, small enough to add up without overflow.
constexpr int kUnboundedItemSize = 0x7FFFF;
constexpr int kMaximumStretch = 8192;

} // namespace

// Settles which handles are visible, then derives the splitter's own limits: sums along the
// orientation, the largest minimum and smallest maximum across it. The handle pass has to come
// first because the sums skip hidden entries. Without update the children keep their geometry and
// just firstShow is set.
void YSplitter::recalculateLimits(bool update)
{
    bool visibleBefore = false;
    for (size_t i = 0; i < d->list.size(); ++i)
    {
        const Entry& entry = *d->list[i];
        if (entry.isHandle)
            continue;
        const bool hidden = entry.widget->isHidden();
        // The handle before a widget shows only if this widget and some earlier one are visible.
        // For visible, hidden, visible the first handle is hidden and the second shown, which
        // leaves one handle between the two.
        if (i > 0)
            d->list[i - 1]->widget->setHidden(!visibleBefore || hidden);
        visibleBefore = visibleBefore || !hidden;
    }

    const int frame = 2 * frameWidth();
    qint64 minAlong = frame;
    qint64 maxAlong = frame;
    int minAcross = frame;
    int maxAcross = kMaximumWidgetSize;
    bool anyVisible = false;
    for (const auto& entry : d->list)
    {
        QWidget* widget = entry->widget;
        if (widget->isHidden())
            continue;
        anyVisible = true;
        if (entry->isHandle)
        {
            minAlong += storedSize(entry.get());
            maxAlong += storedSize(entry.get());
            continue;
        }
        const QSize minimum = smartMinimumSize(widget);
        minAlong += along(_orientation, minimum);
        maxAlong += along(_orientation, widget->maximumSize());
        minAcross = std::max(minAcross, across(_orientation, minimum));
        const int widgetMaxAcross = across(_orientation, widget->maximumSize());
        // A maximum of 0 across is ignored, so one such widget does not flatten the whole
        // splitter.
        if (widgetMaxAcross > 0)
            maxAcross = std::min(maxAcross, widgetMaxAcross);
    }
    if (!anyVisible)
    {
        // An empty splitter nested directly in another asks for no room, while elsewhere it may
        // still be sized freely along its orientation.
        if (qobject_cast<YSplitter*>(parentWidget()))
            maxAlong = maxAcross = 0;
        else
            maxAlong = kMaximumWidgetSize;
    }
    else
    {
        maxAlong = std::min<qint64>(maxAlong, kMaximumWidgetSize);
    }
    // One widget's minimum may exceed another's maximum across; the minimum wins, so the two
    // limits stay consistent.
    maxAcross = std::max(maxAcross, minAcross);
    const int minAlongSize = static_cast<int>(std::min<qint64>(minAlong, kMaximumWidgetSize));
    const int maxAlongSize = static_cast<int>(maxAlong);
    if (_orientation == Qt::Horizontal)
    {
        setMaximumSize(maxAlongSize, maxAcross);
        setMinimumSize(minAlongSize, minAcross);
    }
    else
    {
        setMaximumSize(maxAcross, maxAlongSize);
        setMinimumSize(minAcross, minAlongSize);
    }
    if (update)
        relayout();
    else
        d->firstShow = true;
}

// Fills one item per entry in list order, so relayout can match results by index. An Auto widget
// with a stretch factor is treated as Stretch. One without keeps its size in the first pass and
// stretches in the second. The two flags report which kinds were met.
void YSplitter::buildLayoutItems(QList<YLayoutStruct>& items, bool secondPass, bool* autoWithFactor,
                                 bool* autoWithoutFactor)
{
    items.clear();
    for (const auto& entry : d->list)
    {
        YLayoutStruct item;
        item.maximumSize = kUnboundedItemSize;
        QWidget* widget = entry->widget;
        if (widget->isHidden() || isCollapsed(widget))
        {
            // The item gets no room but stays in the list, which keeps the indices aligned with
            // the entries.
            item.maximumSize = 0;
        }
        else if (entry->isHandle)
        {
            item.sizeHint = item.minimumSize = item.maximumSize = storedSize(entry.get());
            item.empty = false;
        }
        else
        {
            int mode = entry->resizeMode;
            qint64 stretch = 1;
            if (mode == Auto)
            {
                const QSizePolicy policy = widget->sizePolicy();
                const int factor =
                    _orientation == Qt::Horizontal ? policy.horizontalStretch() : policy.verticalStretch();
                if (factor > 0)
                {
                    mode = Stretch;
                    stretch = factor;
                    *autoWithFactor = true;
                }
                else
                {
                    mode = secondPass ? Stretch : KeepSize;
                    *autoWithoutFactor = true;
                }
            }
            item.minimumSize = along(_orientation, smartMinimumSize(widget));
            item.maximumSize = along(_orientation, widget->maximumSize());
            item.empty = false;
            if (mode == Stretch)
            {
                // The stored size multiplies the weight, so larger widgets get a larger share:
                // factor 2 with 300 stored gives 600. A stored size of 1 or less leaves the factor
                // alone, which keeps the weight above zero.
                const int stored = storedSize(entry.get());
                if (stored > 1)
                    stretch *= stored;
                // Factor 2 with 5000 stored would give 10000 and is cut to 8192.
                item.stretch = static_cast<int>(std::min<qint64>(stretch, kMaximumStretch));
                item.sizeHint = item.minimumSize;
            }
            else if (mode == KeepSize)
            {
                item.sizeHint = storedSize(entry.get());
            }
            else
            {
                item.sizeHint = along(_orientation, widget->sizeHint());
            }
        }
        items.append(item);
    }
}

void YSplitter::relayout()
{
    QList<YLayoutStruct> items;
    bool autoWithFactor = false;
    bool autoWithoutFactor = false;
    buildLayoutItems(items, false, &autoWithFactor, &autoWithoutFactor);
    // If no Auto widget has a factor, the first pass lets none of them stretch, so the items are
    // rebuilt with all of them stretching. Stored sizes of 100 and 200 then become weights 100 and
    // 200. If one does have a factor, the first pass stands and those without keep their stored
    // size as the hint.
    if (!autoWithFactor && autoWithoutFactor)
        buildLayoutItems(items, true, &autoWithFactor, &autoWithoutFactor);

    const QRect contents = contentsRect();
    const bool horizontal = _orientation == Qt::Horizontal;
    solveChain(items, 0, static_cast<int>(items.size()), horizontal ? contents.left() : contents.top(),
               horizontal ? contents.width() : contents.height(), 0);
    for (size_t i = 0; i < d->list.size(); ++i)
    {
        const YLayoutStruct& item = items[static_cast<qsizetype>(i)];
        placeWidget(d->list[i]->widget, item.pos, item.size, false);
    }
}

void YSplitter::placeWidget(QWidget* widget, int position, int size, bool byDrag)
{
    const QRect contents = contentsRect();
    QRect rectangle;
    if (_orientation == Qt::Horizontal)
    {
        rectangle.setRect(position, contents.top(), size, contents.height());
        // Positions from relayout run left to right and are flipped here, while those from a drag
        // are already real coordinates. In a frameless splitter 300 wide, position 0 with size 100
        // gives a left edge of 200.
        if (QApplication::layoutDirection() == Qt::RightToLeft && !byDrag)
            rectangle.moveLeft(contents.width() - position - size);
    }
    else
    {
        rectangle.setRect(contents.left(), position, contents.width(), size);
    }
    // A visible widget left without extent, though its minimum is above zero, goes where
    // collapsedPosition says. Entries hold no collapsed flag and isCollapsed is handed just the
    // widget, so the state must be readable from the widget itself.
    if (!widget->isHidden() && size <= 0 && along(_orientation, smartMinimumSize(widget)) > 0)
        rectangle.moveTopLeft(collapsedPosition(widget, rectangle.topLeft()));
    widget->setGeometry(rectangle);
}

// Goes through the direct children instead of the layout list; the handles are among them and
// count too. Horizontally, hints of 100x50 and 200x80 with a 6x6 handle give 306x80.
QSize YSplitter::childrenSizeHint(bool minimum) const
{
    const_cast<YSplitter*>(this)->ensurePolished();
    qint64 sum = 0;
    int largest = 0;
    for (const QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    {
        // The drag band is a child as well, but it takes no room in the row.
        if (child->isHidden() || child->isWindow() || child == d->band)
            continue;
        const QSize size = minimum ? smartMinimumSize(child) : child->sizeHint();
        // A plain widget without a layout hints -1x-1, which would otherwise reduce the sum.
        if (size.width() < 0 || size.height() < 0)
            continue;
        sum += along(_orientation, size);
        largest = std::max(largest, across(_orientation, size));
    }
    const int total = static_cast<int>(std::min<qint64>(sum, kMaximumWidgetSize));
    return _orientation == Qt::Horizontal ? QSize(total, largest) : QSize(largest, total);
}

QSize YSplitter::sizeHint() const
{
    return childrenSizeHint(false);
}

QSize YSplitter::minimumSizeHint() const
{
    return childrenSizeHint(true);
}
