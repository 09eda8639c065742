// The splitter's handle moves: ranges, snapping, pushing and collapsing the
// neighbours, and the drag band.
#include <algorithm>

#include <QApplication>
#include <QPointer>

#include "toolkit/compat/rubber_band_overlay.h"
#include "toolkit/layouts/splitter_geometry.h"
#include "toolkit/layouts/y_splitter.h"
#include "toolkit/layouts/y_splitter_handle.h"
#include "toolkit/layouts/y_splitter_private.h"

namespace {

// A drag beyond the normal range collapses the neighbour once it goes this far.
constexpr int kSnapThreshold = 40;

// One mouse draws one band at a time, whichever splitter it belongs to.
int lastBandPosition = -1;
// The pointer clears itself when the overlay is destroyed together with its splitter, so a later
// call does not touch a dead band.
QPointer<compat::RubberBandOverlay> lastBand;

// In a right-to-left horizontal splitter the first list entry sits at the right and indices grow
// leftwards. Vertical splitters are not affected.
bool isMirrored(Qt::Orientation orientation)
{
    return orientation == Qt::Horizontal && QApplication::layoutDirection() == Qt::RightToLeft;
}

// Minimum and maximum sums of one side of a handle.
struct SideSums
{
    // The sums use 64 bits because a widget may add a maximum of 16777215, and 129 of those would
    // already overflow an int.
    qint64 min = 0;
    qint64 max = 0;
};

} // namespace

// The list alternates widgets and handles, so starting one step from a handle and moving by two
// visits widgets only. The size handed back is what collapsing the found widget would free. It is
// 0 when that widget may not collapse or when nothing is visible on that side.
int YSplitter::nearestVisibleNeighbour(int id, int direction, int* collapsibleSize) const
{
    const int count = static_cast<int>(d->list.size());
    for (int i = id + direction; i >= 0 && i < count; i += 2 * direction)
    {
        const Entry* entry = d->list[static_cast<size_t>(i)].get();
        if (entry->widget->isHidden())
            continue;
        *collapsibleSize = isCollapsible(entry) ? along(_orientation, smartMinimumSize(entry->widget)) : 0;
        return i;
    }
    *collapsibleSize = 0;
    return -1;
}

// Works out how much space the entries before the handle may take, then turns that into
// coordinates. Take 300 pixels starting at 0, two collapsible widgets with minimum 50 and no real
// maximum, and a handle of 6. Then before.min is 50 and after.min is 56, so min is 50, max 244,
// farMin 0 and farMax 294.
YSplitter::Ranges YSplitter::ranges(int id) const
{
    const int count = static_cast<int>(d->list.size());
    auto sumSide = [this](int from, int to) {
        SideSums sums;
        for (int i = from; i < to; ++i)
        {
            Entry* entry = d->list[static_cast<size_t>(i)].get();
            if (entry->widget->isHidden())
                continue;
            if (entry->isHandle)
            {
                sums.min += storedSize(entry);
                sums.max += storedSize(entry);
                continue;
            }
            sums.max += along(_orientation, entry->widget->maximumSize());
            // A collapsed widget may stay at zero, so it adds nothing to the minimum, while its
            // maximum still counts.
            if (!isCollapsed(entry->widget))
                sums.min += along(_orientation, smartMinimumSize(entry->widget));
        }
        return sums;
    };
    SideSums before = sumSide(0, id);
    // The handle itself is counted in this second sum, which leaves room for it when the upper
    // limit is computed.
    SideSums after = sumSide(id, count);
    // The nearest neighbour may come back from collapse, so its minimum counts.
    int collapsibleBefore = 0;
    int collapsibleAfter = 0;
    const int neighbourBefore = nearestVisibleNeighbour(id, -1, &collapsibleBefore);
    const int neighbourAfter = nearestVisibleNeighbour(id, 1, &collapsibleAfter);
    for (auto [index, sums] : {std::pair{neighbourBefore, &before}, std::pair{neighbourAfter, &after}})
        if (index >= 0 && isCollapsed(d->list[static_cast<size_t>(index)]->widget))
            sums->min += along(_orientation, smartMinimumSize(d->list[static_cast<size_t>(index)]->widget));

    const QRect contents = contentsRect();
    const qint64 space = along(_orientation, contents.size());
    // The side before the handle can neither go under its own minimum nor leave more space than
    // the side after can fill. The upper limit follows the same reasoning.
    const qint64 low = std::max(before.min, space - after.max);
    const qint64 high = std::min(before.max, space - after.min);
    // The far range opens only if the other side can absorb the freed space. With a space of 300,
    // before.min and its collapsible part both 50, and after.max 200, the test 0 >= 100 fails and
    // that side gets no far range.
    const bool shrinkBefore = before.min - collapsibleBefore >= space - after.max;
    const bool shrinkAfter = space - (after.min - collapsibleAfter) <= before.max;
    auto toInt = [](qint64 value) {
        return static_cast<int>(std::clamp<qint64>(value, -kMaximumWidgetSize, kMaximumWidgetSize));
    };
    Ranges result;
    if (isMirrored(_orientation))
    {
        // Mirrored, the distance counts from the right, and the handle's width is taken off to
        // reach its left edge. The ends swap as well: the widget before the handle now decides the
        // far maximum.
        const int width = handleWidth();
        result.min = toInt(space - high - width);
        result.max = toInt(space - low - width);
        result.farMin = result.min - (shrinkAfter ? collapsibleAfter : 0);
        result.farMax = result.max + (shrinkBefore ? collapsibleBefore : 0);
    }
    else
    {
        const int start = along(_orientation, contents.topLeft());
        result.min = toInt(start + low);
        result.max = toInt(start + high);
        result.farMin = result.min - (shrinkBefore ? collapsibleBefore : 0);
        result.farMax = result.max + (shrinkAfter ? collapsibleAfter : 0);
    }
    return result;
}

void YSplitter::dragRange(int id, int* farMin, int* farMax)
{
    if (!isHandleId(id))
        return;
    const Ranges range = ranges(id);
    if (farMin)
        *farMin = range.farMin;
    if (farMax)
        *farMax = range.farMax;
}

int YSplitter::snap(int position, const Ranges& range) const
{
    if (position > range.max)
    {
        // The pointer must pass half of the collapsing width and also 40 pixels, or the full width
        // if that is smaller. With max 244 and farMax 294, position 283 falls back to 244, while
        // 284 jumps to 294.
        const int delta = position - range.max;
        const int width = range.farMax - range.max;
        return delta > width / 2 && delta >= std::min(kSnapThreshold, width) ? range.farMax : range.max;
    }
    if (position < range.min)
    {
        const int delta = range.min - position;
        const int width = range.min - range.farMin;
        return delta > width / 2 && delta >= std::min(kSnapThreshold, width) ? range.farMin : range.min;
    }
    return position;
}

int YSplitter::snapPosition(int position, int id)
{
    if (!isHandleId(id))
        return position;
    return snap(position, ranges(id));
}

// Snaps first, then runs two chains outwards from the handle, one to each side. In a normal range
// a snapped position beyond min or max is a far end, so that comparison tells the chain whether
// its nearest widget may collapse.
void YSplitter::moveHandle(int position, int id)
{
    if (!isHandleId(id))
        return;
    const Ranges range = ranges(id);
    position = snap(position, range);
    if (isMirrored(_orientation))
    {
        // Lower indices lie to the right here, so both chains start from the handle's right edge.
        // The handle is placed backwards from that edge and so lands on the snapped position.
        const int start = position + d->list[static_cast<size_t>(id)]->widget->width();
        moveChain(true, start, id - 1, -1, position > range.max);
        moveChain(false, start, id, 1, position < range.min);
    }
    else
    {
        moveChain(true, position, id, 1, position > range.max);
        moveChain(false, position, id - 1, -1, position < range.min);
    }
    // The next relayout takes its weights and hints from the stored sizes. Without this update it
    // would work from the sizes before the drag.
    for (const auto& entry : d->list)
        if (!entry->isHandle)
            entry->storedSize = along(_orientation, entry->widget->size());
}

// Walks away from the handle and sets each entry against the edge left by the previous one. A
// widget that can absorb the move keeps its far edge, so the entries behind it stay put. One
// stopped by a limit passes the rest of the move on.
void YSplitter::moveChain(bool forward, int position, int index, int step, bool mayCollapse)
{
    const int count = static_cast<int>(d->list.size());
    for (; index >= 0 && index < count; index += step)
    {
        Entry* entry = d->list[static_cast<size_t>(index)].get();
        QWidget* widget = entry->widget;
        if (!entry->isHandle && widget->isHidden())
        {
            // A hidden widget takes no space, so the position does not advance. The caller's flag
            // restrains just the first widget met; after that, widgets pushed to nothing may
            // collapse.
            mayCollapse = true;
            continue;
        }
        int extent = 0;
        if (entry->isHandle)
        {
            extent = storedSize(entry);
        }
        else
        {
            // The 1 is added because the bottom-right point is inclusive. A widget covering 250 to
            // 299 and pushed to 260 would get 299 - 260 + 1 = 40; with a minimum of 50 it gets 50,
            // and the next entry starts at 310.
            extent = forward ? along(_orientation, uncollapsedBottomRight(widget)) - position + 1
                             : position - along(_orientation, uncollapsedTopLeft(widget));
            // Collapsing also needs the splitter-wide flag. Otherwise the minimum is applied last,
            // so it wins over a smaller maximum.
            if (extent <= 0 && (isCollapsed(widget) || mayCollapse) && d->childrenCollapsible)
                extent = 0;
            else
                extent = std::max(std::min(extent, along(_orientation, widget->maximumSize())),
                                  along(_orientation, smartMinimumSize(widget)));
            mayCollapse = true;
        }
        placeWidget(widget, forward ? position : position - extent, extent, true);
        position += forward ? extent : -extent;
    }
}

QRect YSplitter::bandRect(int position) const
{
    // The band is centred on the handle: width 10 at position 100 gives pixels 102 to 107.
    const int half = handleWidth() / 2;
    const QRect contents = contentsRect();
    const int from = position + half - 3;
    constexpr int kBandWidth = 6;
    if (_orientation == Qt::Horizontal)
        return QRect(from, contents.top(), kBandWidth, contents.height());
    return QRect(contents.left(), from, contents.width(), kBandWidth);
}

void YSplitter::drawRubberBand(int position)
{
    // The band to hide may belong to another splitter, hence the shared pointer instead of the own
    // band.
    if (lastBandPosition >= 0 && lastBand)
        lastBand->hideBand();
    if (position >= 0)
    {
        if (!d->band)
            d->band = new compat::RubberBandOverlay(this);
        d->band->showBand(bandRect(position));
        lastBand = d->band;
    }
    // A negative position is stored too, so the next call finds nothing to erase.
    lastBandPosition = position;
}
