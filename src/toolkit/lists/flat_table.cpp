/*
 * Stacks a Header above a tree list whose own header is hidden, and keeps the two in step. The
 * Header decides order and widths; columnsChanged copies them into the list's hidden header, which
 * other methods then read to map display positions to column ids and to tell whether a column is
 * visible. Title clicks sort the list and emit changed, a right click on the Header rebuilds the
 * column menu, and tool tip events of the viewport go to the tip provider. View, the list class
 * used here, paints the frame and the stripes below the rows.
 */
#include "toolkit/lists/flat_table.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QToolTip>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>

#include "esl/esl_assert.h"
#include "toolkit/widgets/functor_menu.h"
#include "toolkit/lists/list_view.h"

namespace {

const int kItemMargin = 2;
const int kOneRowExtra = 5;
const int kStripeWidth = 200;

// The table's list: it paints its own frame open towards the header above
// it, continues its rows below the last one as stripes, and gives new rows
// the alignment of their columns.
class View : public ListView
{
public:
    View(QWidget* parent, bool oneRow) : ListView(parent), oneRow_(oneRow) {}

    int itemMargin() const { return itemMargin_; }
    void setItemMargin(int margin) { itemMargin_ = margin; }

    void setColumnAlignment(int column, Qt::Alignment alignment)
    {
        // Columns skipped so far are filled in as left-aligned: a first call for column 2 makes
        // three entries, with 0 and 1 on the left.
        if (column >= static_cast<int>(alignments_.size()))
            alignments_.resize(static_cast<size_t>(column) + 1, Qt::AlignLeft);
        alignments_[static_cast<size_t>(column)] = alignment;
        for (QTreeWidgetItemIterator it(this); *it; ++it)
            alignCell(*it, column);
    }

    QSize sizeHint() const override { return minimumSizeHint(); }

    QSize minimumSizeHint() const override
    {
        if (!oneRow_)
            return ListView::minimumSizeHint();
        // With a font height of 16 and a margin of 2 this is 16 + 5 + 4 = 25. The width of 0 sets
        // no lower limit of its own.
        return QSize(0, fontMetrics().height() + kOneRowExtra + 2 * itemMargin_);
    }

protected:
    bool event(QEvent* event) override
    {
        // The view's own paint event is its frame; the rows go to the viewport.
        if (event->type() == QEvent::Paint)
        {
            // Returning true after this keeps the base class from drawing its own frame over this
            // one.
            drawFrame();
            return true;
        }
        return ListView::event(event);
    }

    void paintEvent(QPaintEvent* event) override
    {
        ListView::paintEvent(event);
        QPainter painter(viewport());
        painter.setClipRegion(event->region());
        paintEmptyArea(&painter);
    }

    // Alignment is stored in each item, so items inserted after setColumnAlignment need it set
    // here. The base class runs first so that the tree knows the new rows.
    void rowsInserted(const QModelIndex& parent, int start, int end) override
    {
        ListView::rowsInserted(parent, start, end);
        QTreeWidgetItem* parentItem = parent.isValid() ? itemFromIndex(parent) : invisibleRootItem();
        if (!parentItem)
            return;
        for (int row = start; row <= end && row < parentItem->childCount(); ++row)
        {
            for (int column = 0; column < static_cast<int>(alignments_.size()); ++column)
                alignCell(parentItem->child(row), column);
        }
    }

private:
    void alignCell(QTreeWidgetItem* item, int column) const
    {
        item->setTextAlignment(column, alignments_[static_cast<size_t>(column)] | Qt::AlignVCenter);
    }

    void drawFrame()
    {
        QPainter painter(this);
        const int w = width();
        const int h = height();
        painter.setPen(palette().color(QPalette::Active, QPalette::Dark));
        // Down the left side, along the bottom and up the right, leaving the top open. For a 100
        // by 50 view the corners are (0, 0), (0, 49), (99, 49) and (99, 0).
        const QPoint frame[] = {QPoint(0, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1), QPoint(w - 1, 0)};
        painter.drawPolyline(frame, 4);
        painter.setPen(Qt::white);
        // Runs from x = w - 2 back to x = 1 in the top pixel row, between the two sides.
        painter.drawLine(w - 2, 0, 1, 0);
    }

    // The list is shorter than the viewport, so no row is scrolled away and
    // rows start at the viewport top (the root row takes no room): the
    // bottom of the lowest row is where the empty area begins.
    int rowsBottom(int* firstRowHeight) const
    {
        int bottom = 0;
        *firstRowHeight = 0;
        for (QTreeWidgetItemIterator it(const_cast<View*>(this)); *it; ++it)
        {
            const QRect row = visualRect(indexFromItem(*it));
            if (row.height() <= 0)
                continue;
            if (*firstRowHeight == 0)
                *firstRowHeight = row.height();
            bottom = std::max(bottom, row.y() + row.height());
        }
        return bottom;
    }

    void paintEmptyArea(QPainter* painter)
    {
        if (verticalScrollBar()->maximum() > 0)
            return;
        int rowHeight = 0;
        const int top = rowsBottom(&rowHeight);
        if (top >= viewport()->height())
            return;
        if (rowHeight <= 0)
            rowHeight = fontMetrics().height() + 2 * itemMargin_ + 1;
        updateStripeBrush(rowHeight);
        // From the viewport top, so that the stripes continue the rows.
        painter->setBrushOrigin(0, 0);
        // With three rows of 20, filling starts at y = 60. The tile is 40 high, so 60 falls on its
        // lower, shadow-coloured half, and white returns at 80.
        painter->fillRect(QRect(0, top, viewport()->width(), viewport()->height() - top), stripes_);
    }

    // White rows, then rows of the palette's shadow colour, one row high each.
    void updateStripeBrush(int rowHeight)
    {
        const QColor colour = palette().color(QPalette::Active, QPalette::Shadow);
        const QPixmap texture = stripes_.texture();
        // Reached on each paint that has empty space, so the tile is rebuilt only when the row
        // height or the colour has changed.
        if (!texture.isNull() && texture.height() == 2 * rowHeight && stripeColour_ == colour)
            return;
        stripeColour_ = colour;
        QPixmap pixmap(kStripeWidth, 2 * rowHeight);
        pixmap.fill(Qt::white);
        QPainter painter(&pixmap);
        painter.fillRect(QRect(0, rowHeight, kStripeWidth, rowHeight), colour);
        painter.end();
        stripes_.setTexture(pixmap);
    }

    QBrush stripes_;
    QColor stripeColour_;
    const bool oneRow_;
    int itemMargin_ = 0;
    std::vector<Qt::Alignment> alignments_;
};

View* asView(ListView* view)
{
    // Valid because the constructor makes view_ a View and nothing assigns it again.
    return static_cast<View*>(view);
}

} // namespace

FlatTable::UpdateLocker::UpdateLocker(FlatTable* table)
    : viewport_(table->listView()->viewport()), wasEnabled_(viewport_->updatesEnabled())
{
    // Lockers nest: an inner one finds updates off and leaves them off, and the outer one turns
    // them back on. The table must outlive the locker, which keeps a plain pointer to the
    // viewport.
    viewport_->setUpdatesEnabled(false);
}

FlatTable::UpdateLocker::~UpdateLocker()
{
    viewport_->setUpdatesEnabled(wasEnabled_);
}

FlatTable::FlatTable(QWidget* parent, TipProvider* tipProvider, bool clickableTitles, bool oneRowView)
    : QWidget(parent), tipProvider_(tipProvider)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    header_ = new Header(clickableTitles, this);
    header_->installEventFilter(this);
    auto* view = new View(this, oneRowView);
    view_ = view;
    view->setItemMargin(kItemMargin);
    view->viewport()->installEventFilter(this);
    box->addWidget(header_);
    box->addWidget(view_);
    columnMenu_ = std::make_unique<functor::FunctorMenu>(nullptr, nullptr);

    view->setFrameStyle(QFrame::Box | QFrame::Plain);
    view->setAllColumnsShowFocus(true);
    view->setHeaderHidden(true);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Per-pixel scrolling makes the value behind contentsY and setContentsY a pixel count.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The header governs the widths: a hidden column's section stays 0 wide.
    view->header()->setMinimumSectionSize(0);
    // Otherwise the last section would stretch, and its width would no longer be the Header's, nor
    // 0 when hidden.
    view->header()->setStretchLastSection(false);

    ESL_ASSERT(connect(header_, &Header::columnsChanged, this, &FlatTable::columnsChanged));
    ESL_ASSERT(connect(header_, &Header::changed, this, &FlatTable::changed));
    ESL_ASSERT(connect(view_, &QWidget::customContextMenuRequested, this, &FlatTable::requestContextMenu));
    ESL_ASSERT(connect(header_, &Header::columnClicked, this, &FlatTable::onColumnClicked));
}

FlatTable::~FlatTable() = default;

functor::FunctorMenu& FlatTable::columnMenu() const
{
    ESL_ASSERT(columnMenu_);
    return *columnMenu_;
}

void FlatTable::addColumn(const QString& title, bool optional, int alignment)
{
    columnMenu().clear();
    // hidden starts equal to optional, so an optional column counts as hidden until toggleColumn
    // or setDescriptors shows it.
    columns_.push_back({title, optional, optional});
    header_->addColumn(title);
    // The list starts with one column of its own, which the first record
    // takes over: removing it would close the root row.
    const int column = static_cast<int>(columns_.size()) - 1;
    view_->setColumnCount(column + 1);
    view_->headerItem()->setText(column, QString());
    view_->header()->resizeSection(column, 0);
    asView(view_)->setColumnAlignment(column, Qt::Alignment::fromInt(alignment));
}

void FlatTable::setOptionalColumnsShown(bool shown)
{
    optionalColumnsShown_ = shown;
    for (size_t position = 0; position < columns_.size(); ++position)
    {
        const int section = sectionAt(static_cast<int>(position));
        if (section < 0 || static_cast<size_t>(section) >= columns_.size())
            continue;
        const ColumnInfo& info = columns_[static_cast<size_t>(section)];
        if (info.hidden || (info.optional && !shown))
            header_->setColumnVisible(position, false);
    }
}

void FlatTable::toggleColumn(int position)
{
    const int section = sectionAt(position);
    if (section < 0 || static_cast<size_t>(section) >= columns_.size())
        return;
    // Read before the Header acts, since its change can come back through columnsChanged and alter
    // the width tested here. A visible column is hidden and its flag becomes true; a hidden one is
    // shown and its flag becomes false.
    const bool wasVisible = isColumnVisible(section);
    if (wasVisible)
        header_->hideColumn(static_cast<size_t>(position));
    else
        header_->showColumn(static_cast<size_t>(position));
    columns_[static_cast<size_t>(section)].hidden = wasVisible;
}

void FlatTable::descriptors(std::vector<Header::Descriptor>& out) const
{
    header_->descriptors(out);
}

void FlatTable::setDescriptors(const std::vector<Header::Descriptor>& dsc)
{
    if (dsc.size() != columns_.size())
        return;
    header_->setDescriptors(dsc);
    for (const Header::Descriptor& descriptor : dsc)
    {
        if (descriptor.visible && descriptor.column < columns_.size())
            columns_[descriptor.column].hidden = false;
    }
}

void FlatTable::columnsChanged(const Header::Columns& columns)
{
    QHeaderView* listHeader = view_->header();
    for (size_t i = 0; i < columns.size(); ++i)
    {
        const int section = static_cast<int>(columns[i].column);
        // addColumn tells the Header about a column before the list gets it, so a section the list
        // lacks is skipped.
        if (section >= listHeader->count())
            continue;
        // Positions are settled from left to right, so a move into i leaves those before it alone.
        // For the ids 2, 0, 1 on a list in the order 0, 1, 2, the first step moves section 2 to
        // the front and the later ones find their sections in place.
        listHeader->moveSection(listHeader->visualIndex(section), static_cast<int>(i));
        listHeader->resizeSection(section, static_cast<int>(columns[i].width));
    }
    view_->viewport()->update();
}

void FlatTable::onColumnClicked(size_t column)
{
    const Sorting current = sorting();
    // A click on the column already sorted in ascending order turns it to descending; other clicks
    // sort ascending. The test for >= 0 comes before the cast, as an unsorted list reports -1.
    const bool descending = current.column >= 0 && static_cast<size_t>(current.column) == column && current.ascending;
    setSorting(static_cast<int>(column), !descending);
    emit changed();
}

void FlatTable::setSorting(int column, bool ascending)
{
    const Qt::SortOrder order = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    if (column < 0)
    {
        view_->setSortingEnabled(false);
        view_->header()->setSortIndicator(-1, order);
        return;
    }
    view_->setSortingEnabled(true);
    view_->sortByColumn(column, order);
}

FlatTable::Sorting FlatTable::sorting() const
{
    const bool ascending = view_->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    return {view_->isSortingEnabled() ? view_->sortColumn() : -1, ascending};
}

bool FlatTable::isColumnVisible(int section) const
{
    // Hiding is done by width: zero means hidden, which works because the minimum section size is
    // 0.
    return view_->header()->sectionSize(section) != 0;
}

int FlatTable::sectionAt(int position) const
{
    // Gives -1 for a position outside the list, which callers must check before indexing columns_.
    return view_->header()->logicalIndex(position);
}

void FlatTable::clear()
{
    view_->clear();
}

int FlatTable::contentsY() const
{
    return view_->verticalScrollBar()->value();
}

void FlatTable::setContentsY(int y)
{
    // The scroll bar clamps y to its current range, so the rows must be in place before an old
    // position is restored.
    view_->verticalScrollBar()->setValue(y);
}

ListView* FlatTable::listView() const
{
    return view_;
}

void FlatTable::setCurrentItem(QTreeWidgetItem* item)
{
    view_->setCurrentItem(item);
    if (item)
        item->setSelected(true);
}

QTreeWidgetItem* FlatTable::selectedCurrentItem() const
{
    QTreeWidgetItem* item = view_->currentItem();
    return item && item->isSelected() ? item : nullptr;
}

bool FlatTable::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == header_)
    {
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
        {
            popUpColumnMenu(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
    }
    else if (event->type() == QEvent::ToolTip && tipProvider_ && showCellTip(event))
    {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Titles in display order; each entry toggles the column shown at its
// position when it is picked.
void FlatTable::popUpColumnMenu(const QPoint& globalPos)
{
    functor::FunctorMenu& menu = columnMenu();
    // Entries carry the display position they had when added, so the menu is built anew each time;
    // after a column move, old entries would toggle the wrong one.
    menu.clear();
    const QIcon noIcon;
    for (size_t position = 0; position < columns_.size(); ++position)
    {
        const int section = sectionAt(static_cast<int>(position));
        if (section < 0 || static_cast<size_t>(section) >= columns_.size())
            continue;
        const ColumnInfo& info = columns_[static_cast<size_t>(section)];
        if (info.optional && !optionalColumnsShown_)
            continue;
        const int id = menu.insertItem(
            info.title, &noIcon, functor::makeFunctor(this, &FlatTable::toggleColumn, static_cast<int>(position)));
        menu.setItemChecked(id, isColumnVisible(section));
    }
    menu.popup(globalPos);
}

bool FlatTable::showCellTip(QEvent* event)
{
    const auto* help = static_cast<QHelpEvent*>(event);
    // Hides the previous tip first, so it does not linger when this cell has none. A result of
    // false lets the event go on to its normal handling.
    QToolTip::hideText();
    QTreeWidgetItem* item = view_->itemAt(help->pos());
    if (!item)
        return false;
    // logicalIndexAt counts from the contents' left edge, past the scrolled part.
    const int section = view_->header()->logicalIndexAt(help->pos().x());
    if (section < 0)
        return false;
    const QString text = tipProvider_->tip(item, section);
    if (text.isEmpty())
        return false;
    QToolTip::showText(help->globalPos(), text, view_->viewport());
    return true;
}

void FlatTable::requestContextMenu(const QPoint& viewportPos)
{
    const int column = view_->header()->logicalIndexAt(viewportPos.x());
    // Over empty space the item is null, and beyond the last column the column is -1; receivers
    // must allow for both.
    emit contextMenuRequested(view_->itemAt(viewportPos), view_->viewport()->mapToGlobal(viewportPos), column);
}
