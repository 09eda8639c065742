// Size and position rules the splitter applies to its widgets: the smallest
// size a widget accepts and where a collapsed widget is parked.
#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

// The smallest size the widget accepts, from its hints, limits and policy.
QSize smartMinimumSize(const QWidget* widget);

// A collapsed widget sits at a negative position.
bool isCollapsed(const QWidget* widget);
// Maps a top-left point to its collapsed form and back again.
QPoint collapsedPosition(const QWidget* widget, const QPoint& topLeft);
// The corners the widget would have when not collapsed.
QPoint uncollapsedTopLeft(const QWidget* widget);
QPoint uncollapsedBottomRight(const QWidget* widget);

// The dimension along or across the orientation.
inline int along(Qt::Orientation orientation, const QSize& size)
{
    return orientation == Qt::Horizontal ? size.width() : size.height();
}

inline int along(Qt::Orientation orientation, const QPoint& point)
{
    return orientation == Qt::Horizontal ? point.x() : point.y();
}

inline int across(Qt::Orientation orientation, const QSize& size)
{
    return orientation == Qt::Horizontal ? size.height() : size.width();
}
