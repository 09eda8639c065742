// The visible state of windows, table headers and splitters as short texts
// for the settings, and their restoring.
#pragma once

#include <QString>

class QHeaderView;
class QSplitter;
class QRect;
class QWidget;

// Fixed underlying type: a stored number out of range must stay defined.
enum WidgetPersistentState : int
{
    WPS_NORMAL = 0,
    WPS_MINIMIZED = 1,
    WPS_MAXIMIZED = 2,
    WPS_FULL_SCREEN = 3,
};

// "", "min", "max" or "full"; any other value is a fatal error.
QString WidgetPersistentStateToStr(WidgetPersistentState state);

// Visibility ("+" or "-"), state text, then left, top, width and height of
// the given rectangle.
QString widgetStateText(const QWidget* widget, const QRect& rectangle);
// Applies such a text with its geometry fitted to the screens; false, with
// nothing changed, for a text without six items or an empty geometry.
bool restoreWidgetState(QWidget* widget, const QString& text);

// The logical section at each visual position, in order.
QString headerOrderText(const QHeaderView* header);
// The size of each logical section.
QString headerSizesText(const QHeaderView* header);
QString splitterSizesText(const QSplitter* splitter);

// Items naming no section keep the section now at their position.
void restoreHeaderOrder(QHeaderView* header, const QString& text);
// Items that are no size keep the section's size.
void restoreHeaderSizes(QHeaderView* header, const QString& text);
// Changes nothing unless every item is a size.
void restoreSplitterSizes(QSplitter* splitter, const QString& text);

// The sort section and 1 (ascending) or 0; nothing without both targets.
void headerSortState(const QHeaderView* header, QString* sectionText, QString* orderText);
// A section text naming no section (nor -1, for none) changes nothing.
void restoreHeaderSort(QHeaderView* header, const QString& sectionText, const QString& orderText);
