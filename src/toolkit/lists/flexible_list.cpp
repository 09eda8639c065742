/*
 * Lays out a list widget's items in columns of one shared width, which the user changes by
 * dragging the grip bars between columns. Mouse positions are turned into contents coordinates
 * first; gripDrag_ holds the number of the grip being dragged and is 0 when none is. Sizes pass
 * through three places that must agree: FlexibleListItem reports the item's size, GapDelegate adds
 * the gap, and visualRect takes it off again. The drag, reset and row removal handlers keep drop_
 * in step with the list, and items ask the list whether they are the drop target.
 */
#include "toolkit/lists/flexible_list.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "esl/esl_assert.h"
#include "support/widgets/color_tools.h"
#include "toolkit/compat/qt3_compat.h"

namespace {

constexpr int kGripHitWidth = 4;
constexpr int kGripBarWidth = 2;
constexpr int kGripLightening = -40;

// Each item's cell takes the gap right of and below the item, so that the
// list's arrangement puts the columns at spacing + column x (width +
// spacing). Items show no focus frame.
class GapDelegate : public QStyledItemDelegate
{
public:
    explicit GapDelegate(FlexibleList* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(list_->spacing(), list_->spacing());
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }

private:
    FlexibleList* list_;
};

// QRect's right edge is inclusive, so 0 to 99 and 100 to 199 do not overlap.
bool overlapHorizontally(const QRect& a, const QRect& b)
{
    return a.left() <= b.right() && b.left() <= a.right();
}

int verticalCentre(const QRect& rect)
{
    return (rect.top() + rect.bottom()) / 2;
}

} // namespace

// The limits are made consistent: a minimum of 120 with a maximum of 80 gives 120 for both. The
// later initialisers read minItemWidth_, so it must be declared before the other widths.
FlexibleList::FlexibleList(int minItemWidth, int maxItemWidth, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QListWidget(parent), drop_(this), minItemWidth_(std::max(minItemWidth, 0)),
      maxItemWidth_(std::max(maxItemWidth, minItemWidth_)), itemWidth_(minItemWidth_)
{
    compat::setObjectName(this, name);
    if (flags)
        setWindowFlags(flags);
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setDragEnabled(false);
    // The gaps belong to the cells (see GapDelegate), and contents
    // coordinates are plain pixels.
    QListWidget::setSpacing(0);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(new GapDelegate(this));
    // Without tracking, moves with no button held would not arrive and the cursor could not change
    // over a grip.
    viewport()->setMouseTracking(true);
}

void FlexibleList::setItemWidth(int width)
{
    width = std::min(std::max(width, minItemWidth_), maxItemWidth_);
    // Spares a new layout for mouse moves that leave the width as it is.
    if (width == itemWidth_)
        return;
    itemWidth_ = width;
    doItemsLayout();
    viewport()->update();
}

void FlexibleList::setSpacing(int spacing)
{
    spacing_ = std::max(spacing, kMinSpacing);
    doItemsLayout();
}

// The item without its cell's gaps.
QRect FlexibleList::visualRect(const QModelIndex& index) const
{
    const QRect cell = QListWidget::visualRect(index);
    if (!cell.isValid())
        return cell;
    // With spacing 6 and width 100 the cells start at 0 and 106, and the items at 6 and 112.
    return QRect(cell.x() + spacing_, cell.y() + spacing_, itemWidth_, cell.height() - spacing_);
}

void FlexibleList::reset()
{
    // A reset invalidates the items, so drop_ lets go of its target first.
    drop_.forget();
    QListWidget::reset();
}

// Also sets the cursor, so calling it has a visible effect. With spacing 6 the grip covers 1 to 4
// within each period; the lower bound on x keeps the gap left of the first column from counting.
bool FlexibleList::hitGrip(const QPoint& p)
{
    const int left = (spacing() - kGripHitWidth) >> 1;
    const QRect grip(QPoint(left, 0), QPoint(left + kGripHitWidth - 1, viewport()->height() - 1));
    const bool onGrip =
        p.x() >= itemWidth_ && p.x() <= contentsSize().width() && grip.contains(QPoint(p.x() % gripPeriod(), p.y()));
    viewport()->setCursor(onGrip ? Qt::SizeHorCursor : Qt::ArrowCursor);
    return onGrip;
}

// Drags never start from the list.
void FlexibleList::startDrag(Qt::DropActions) {}

void FlexibleList::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = toContents(event->position().toPoint());
    if (event->button() == Qt::LeftButton && gripDrag_ == 0 && hitGrip(p))
    {
        // The number of columns left of the grip, later used as a divisor, so 0 starts no drag.
        gripDrag_ = p.x() / gripPeriod();
        if (gripDrag_ > 0)
        {
            event->accept();
            return;
        }
    }
    event->ignore();
}

// The columns left of the grip share the movement, so the grip follows the
// mouse.
void FlexibleList::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = toContents(event->position().toPoint());
    if (gripDrag_ == 0)
    {
        hitGrip(p);
        return;
    }
    // The distance from the grip's middle, shared among the columns to its left. With spacing 6,
    // width 100 and grip 2 the middle is at 3 + 212 = 215; a mouse at 235 gives 20, so the width
    // becomes 110 and the middle moves to 3 + 232 = 235.
    const int offset = p.x() - spacing() / 2 - gripDrag_ * (spacing() + itemWidth_);
    const int width = itemWidth_ + offset / gripDrag_;
    if (width >= 0)
        setItemWidth(width);
}

void FlexibleList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || gripDrag_ == 0)
    {
        event->ignore();
        return;
    }
    gripDrag_ = 0;
    hitGrip(toContents(event->position().toPoint()));
    event->accept();
}

void FlexibleList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right)
    {
        QListWidget::keyPressEvent(event);
        return;
    }
    // Accepted even when there is no neighbour, so the key does not pass on to the parent.
    event->accept();
    QListWidgetItem* current = currentItem();
    if (!current)
        return;
    QListWidgetItem* target = event->key() == Qt::Key_Left ? itemLeftOf(row(current)) : itemRightOf(row(current));
    if (!target)
        return;
    setCurrentItem(target);
    scrollToItem(target);
}

void FlexibleList::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    drawGrips(event->rect());
}

// A grip bar stands in the gap right of the first item of each column.
void FlexibleList::drawGrips(const QRect& updateRect)
{
    const QColor colour = darkerColor(QColor(Qt::lightGray), kGripLightening);
    QPainter painter(viewport());
    const int gap = spacing();
    const int barTop = gap;
    const int barBottom = viewport()->height() - gap - 1;
    QRect column;
    for (int i = 0; i < count(); ++i)
    {
        const QRect rect = visualItemRect(item(i));
        // Rows run down one column and then the next, so the first item that does not overlap the
        // remembered one starts a new column.
        if (rect.isEmpty() || (column.isValid() && overlapHorizontally(column, rect)))
            continue;
        column = rect;
        const QRect gapArea = QRect(rect.right() + 1, updateRect.top(), gap, updateRect.height()) & updateRect;
        if (gapArea.isEmpty() || barBottom < barTop)
            continue;
        // With a gap of 6 and an item ending at 105, the bar covers 108 and 109.
        const QRect bar(QPoint(rect.right() + 1 + (gap - kGripBarWidth) / 2, barTop),
                        QPoint(rect.right() + (gap - kGripBarWidth) / 2 + kGripBarWidth, barBottom));
        const QRect visible = bar & gapArea;
        if (!visible.isEmpty())
            painter.fillRect(visible, colour);
    }
}

void FlexibleList::dragEnterEvent(QDragEnterEvent* event)
{
    QListWidget::dragEnterEvent(event);
    drop_.updateFor(event->position().toPoint());
}

void FlexibleList::dragMoveEvent(QDragMoveEvent* event)
{
    QListWidget::dragMoveEvent(event);
    drop_.updateFor(event->position().toPoint());
}

void FlexibleList::dragLeaveEvent(QDragLeaveEvent* event)
{
    QListWidget::dragLeaveEvent(event);
    drop_.clear();
}

void FlexibleList::dropEvent(QDropEvent* event)
{
    QListWidget::dropEvent(event);
    // Cleared after the base class, so the target is still set while the drop is handled.
    drop_.clear();
}

void FlexibleList::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // Looked up while the rows still exist; -1 lies outside every removed range.
    const int dropRow = drop_.item() ? row(drop_.item()) : -1;
    drop_.rowsAboutToGo(!parent.isValid() && dropRow >= start && dropRow <= end);
    QListWidget::rowsAboutToBeRemoved(parent, start, end);
}

QPoint FlexibleList::toContents(const QPoint& viewportPos) const
{
    return viewportPos + QPoint(horizontalOffset(), verticalOffset());
}

bool FlexibleList::inSameColumn(int row, const QRect& rect) const
{
    return row >= 0 && row < count() && overlapHorizontally(visualItemRect(item(row)), rect);
}

// The item of the previous column nearest in height; on a tie the lower one.
QListWidgetItem* FlexibleList::itemLeftOf(int row) const
{
    const QRect current = visualItemRect(item(row));
    // Climbs to the top of the current column; the row before it is the bottom of the previous
    // one.
    while (inSameColumn(row - 1, current))
        --row;
    const int last = row - 1;
    if (last < 0)
        return nullptr;
    const QRect column = visualItemRect(item(last));
    QListWidgetItem* best = nullptr;
    int bestDistance = INT_MAX;
    for (int i = last; inSameColumn(i, column); --i)
    {
        const int distance = std::abs(verticalCentre(visualItemRect(item(i))) - verticalCentre(current));
        // The strict test keeps the first of two equals: with the current centre at 50 and
        // candidates at 80 and 20, the walk up meets 80 first and keeps it.
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = item(i);
        }
    }
    return best;
}

// The item of the next column nearest in height; on a tie the upper one.
QListWidgetItem* FlexibleList::itemRightOf(int row) const
{
    const QRect current = visualItemRect(item(row));
    while (inSameColumn(row + 1, current))
        ++row;
    const int first = row + 1;
    if (first >= count())
        return nullptr;
    const QRect column = visualItemRect(item(first));
    QListWidgetItem* best = nullptr;
    int bestDistance = INT_MAX;
    for (int i = first; inSameColumn(i, column); ++i)
    {
        const int distance = std::abs(verticalCentre(visualItemRect(item(i))) - verticalCentre(current));
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = item(i);
        }
    }
    return best;
}

FlexibleListItem::FlexibleListItem(FlexibleList* view) : QListWidgetItem(view)
{
    ESL_ASSERT(!!view);
}

bool FlexibleListItem::isCurrent() const
{
    return listWidget() && listWidget()->currentItem() == this;
}

bool FlexibleListItem::isDropItem() const
{
    // Null, and so false, for an item that is in no list or in another kind of list.
    auto* view = dynamic_cast<FlexibleList*>(listWidget());
    return view && view->dropItem() == this;
}

// The item's rectangle is the list's item width by the item's own height;
// the list's arrangement places it.
QVariant FlexibleListItem::data(int role) const
{
    if (role == Qt::SizeHintRole)
    {
        // The gap is not included here: 100 by 30 with spacing 6 becomes a 106 by 36 cell in
        // GapDelegate.
        if (auto* view = dynamic_cast<FlexibleList*>(listWidget()))
            return QSize(view->itemWidth(), itemHeight());
    }
    const QVariant highlight = compat::dropTargetData(this, isDropItem(), role);
    return highlight.isValid() ? highlight : QListWidgetItem::data(role);
}
