/*
 * Shows a tool tip for the element under the mouse by filtering the ToolTip events of a scroll
 * view's viewport. ElementTip asks its provider for a text, a rectangle and a widget, remembers
 * the widget for matching later events, and shows or hides the tip. ListViewHintProvider gives a
 * text just when the cell's content is wider than its column.
 */
#include "toolkit/lists/element_tip.h"

#include <algorithm>

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <QTreeWidget>

#include "esl/esl_assert.h"

namespace {

// Room the item views keep on each side of a cell's text.
constexpr int ITEM_MARGIN = 1;

int depthOf(const QTreeWidgetItem* item)
{
    int depth = 0;
    for (const QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
        ++depth;
    return depth;
}

// The width the item needs for the column: its icon and text with margins.
int itemWidth(const QTreeWidget& view, const QTreeWidgetItem& item, int column)
{
    const QFontMetrics metrics(view.font());
    int width = metrics.horizontalAdvance(item.text(column)) + 2 * ITEM_MARGIN;
    if (!item.icon(column).isNull())
        width += view.iconSize().width() + ITEM_MARGIN;
    return width;
}

// The rectangles are in viewport coordinates, and the mouse moves that close
// a tip arrive there: a scroll view's tips belong to its viewport.
QWidget* tipOwner(QWidget* widget)
{
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        return area->viewport();
    return widget;
}

} // namespace

ListViewHintProvider::ListViewHintProvider(QTreeWidget* listView) : listView_(listView) {}

QString ListViewHintProvider::hint(const QPoint& viewportPos, QRect& rect, QWidget*& widget)
{
    if (!listView_)
        return {};
    widget = listView_;
    QTreeWidgetItem* item = listView_->itemAt(viewportPos);
    const int column = listView_->header()->logicalIndexAt(viewportPos.x());
    // No tip below the last item or beyond the last column, where logicalIndexAt gives -1.
    if (!item || column < 0)
        return {};
    const int textWidth = itemWidth(*listView_, *item, column);
    int indent = 0;
    // Column 0 also holds the tree's indentation. With an indentation of 20, an item at depth 2
    // and a decorated root it is 1 + 20 * 3 = 61, so a content width of 40 needs 101 and gets a
    // tip in a section of 100.
    if (column == 0)
        indent = ITEM_MARGIN + listView_->indentation() * (depthOf(item) + (listView_->rootIsDecorated() ? 1 : 0));
    const int sectionSize = listView_->header()->sectionSize(column);
    if (textWidth + indent <= sectionSize)
        return {};
    const QRect row = listView_->visualItemRect(item);
    rect = QRect(listView_->header()->sectionViewportPosition(column), row.top(), std::min(textWidth, sectionSize),
                 row.height());
    if (column == 0)
        rect.translate(indent, 0);
    return item->text(column);
}

ElementTip::ElementTip(QAbstractScrollArea* view, HintProvider* provider) : QObject(view), provider_(provider)
{
    ESL_ASSERT(!!view);
    ESL_ASSERT(!!provider_);
    tipWidget_ = view->viewport();
    view->viewport()->installEventFilter(this);
}

ElementTip::~ElementTip() = default;

bool ElementTip::comesFromTipWidget(const QObject* watched) const
{
    // tipWidget_ turns null when the widget it names is destroyed; tips then stop.
    if (!tipWidget_)
        return false;
    if (watched == tipWidget_)
        return true;
    // ListViewHintProvider names the list itself as the widget, but the events come from its
    // viewport, so the viewport is matched too.
    const auto* area = qobject_cast<const QAbstractScrollArea*>(tipWidget_.data());
    return area && watched == area->viewport();
}

bool ElementTip::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip || !comesFromTipWidget(watched))
        return QObject::eventFilter(watched, event);
    showTip(static_cast<QHelpEvent&>(*event));
    return true;
}

void ElementTip::showTip(QHelpEvent& event)
{
    QRect rect;
    QWidget* widget = tipWidget_;
    const QString text = provider_->hint(event.pos(), rect, widget);
    tipWidget_ = widget;
    if (text.isEmpty())
    {
        QToolTip::hideText();
        // The filter consumes the event here, and ignoring it lets Qt offer it to the parent
        // widget.
        event.ignore();
        return;
    }
    QToolTip::showText(event.globalPos(), text, tipOwner(tipWidget_), rect);
}
