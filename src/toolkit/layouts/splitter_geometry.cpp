/*
 * Derives the smallest size a widget accepts and uses it to encode a collapsed widget's old
 * top-left in its negative position, so the corners can be worked out again without stored state.
 */
#include "toolkit/layouts/splitter_geometry.h"

#include <algorithm>

#include <QWidget>

namespace {

int smartMinimumExtent(QSizePolicy::Policy policy, int hint, int minimumHint)
{
    // Ignored contains the shrink flag, so it has to be tested first.
    if (policy == QSizePolicy::Ignored)
        return 0;
    if (policy & QSizePolicy::ShrinkFlag)
        return minimumHint;
    return std::max(hint, minimumHint);
}

} // namespace

QSize smartMinimumSize(const QWidget* widget)
{
    const QSize hint = widget->sizeHint();
    const QSize minimumHint = widget->minimumSizeHint();
    const QSizePolicy policy = widget->sizePolicy();
    QSize result(smartMinimumExtent(policy.horizontalPolicy(), hint.width(), minimumHint.width()),
                 smartMinimumExtent(policy.verticalPolicy(), hint.height(), minimumHint.height()));
    result = result.boundedTo(widget->maximumSize());
    // An explicit minimum overrides the hints and the maximum.
    if (widget->minimumWidth() > 0)
        result.setWidth(widget->minimumWidth());
    if (widget->minimumHeight() > 0)
        result.setHeight(widget->minimumHeight());
    return result.expandedTo(QSize(0, 0));
}

bool isCollapsed(const QWidget* widget)
{
    return widget->x() < 0 || widget->y() < 0;
}

QPoint collapsedPosition(const QWidget* widget, const QPoint& topLeft)
{
    const QSize minimum = smartMinimumSize(widget);
    // With a minimum of 40 by 30, (10, 20) maps to (-50, -50) and that maps back to (10, 20), as
    // long as the minimum is unchanged.
    return -topLeft - QPoint(minimum.width(), minimum.height());
}

QPoint uncollapsedTopLeft(const QWidget* widget)
{
    return isCollapsed(widget) ? collapsedPosition(widget, widget->pos()) : widget->pos();
}

QPoint uncollapsedBottomRight(const QWidget* widget)
{
    if (isCollapsed(widget))
        return collapsedPosition(widget, widget->pos()) - QPoint(1, 1);
    return widget->geometry().bottomRight();
}
