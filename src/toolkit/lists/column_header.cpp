/*
 * Lays out column titles by their share of the width and turns mouse input into new shares or a
 * new order. Layout::setGeometry converts shares into pixel sections, stored in a vector it shares
 * with Header, and then calls back into onLayoutChanged, which repaints and reports widths. The
 * mouse code reads those sections for hit tests but changes only the layout's entries and
 * invalidates, so new geometry arrives by the same path. pressed_ equal to the number of sections
 * means that no press is pending, so a changed count calls for a reset.
 */
#include "toolkit/lists/column_header.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "esl/esl_assert.h"
#include "support/widgets/comp_labels.h"

namespace {

const int kGap = 5;
const int kMargin = 3;
const int kTop = 4;
const int kFrame = 6;
const int kFirstExtra = 4;

// Widened to unsigned 64 bits, so that a negative width never counts as
// smaller than a minimum or a hint.
bool unsignedLess(int a, int b)
{
    return static_cast<uint64_t>(static_cast<int64_t>(a)) < static_cast<uint64_t>(static_cast<int64_t>(b));
}

int itemMinimumWidth(const QLayoutItem* item)
{
    return item->minimumSize().width();
}

} // namespace

// ---- Header::Layout ----

Header::Layout::Layout(Header* header, Header::Sections* sections)
    : QLayout(header), sections_(sections),
      sectionsChanged_(functor::makeMethodCommand(header, &Header::onLayoutChanged)),
      reset_(functor::makeMethodCommand(header, &Header::endDrag, true))
{}

// The layout owns its items. Each entry is removed before its item is deleted, so the list does
// not hold a dangling pointer meanwhile.
Header::Layout::~Layout()
{
    while (!entries_.empty())
    {
        QLayoutItem* item = entries_.back().item;
        entries_.pop_back();
        delete item;
    }
}

void Header::Layout::run(const std::unique_ptr<functor::Command<void>>& command)
{
    ESL_ASSERT(command);
    command->execute();
}

void Header::Layout::reset()
{
    run(reset_);
}

// A child widget also counts as hidden before its parent is first shown. Asking for an explicit
// show or hide as well keeps such columns visible here. An item without a widget counts as
// visible.
bool Header::Layout::isVisible(const Entry& entry)
{
    const QWidget* widget = entry.item->widget();
    return !(widget && widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

// Scales the shares of all entries, hidden ones included, to a sum of 1. If the sum is not
// positive, all columns get equal shares.
void Header::Layout::normalise()
{
    double sum = 0.0;
    for (const Entry& entry : entries_)
        sum += entry.share;
    for (Entry& entry : entries_)
        entry.share = sum > 0.0 ? entry.share / sum : 1.0 / static_cast<double>(entries_.size());
}

// A new column's id follows the largest one held, so ids stay unique after
// a removal.
void Header::Layout::addItem(QLayoutItem* item)
{
    size_t column = 0;
    for (const Entry& entry : entries_)
        column = std::max(column, entry.column + 1);
    // The newcomer gets the average share of the columns before it. With three columns at 1/3 it
    // also starts at 1/3, and normalising the sum of 4/3 leaves each at 1/4.
    const double share = entries_.empty() ? 1.0 : 1.0 / static_cast<double>(entries_.size());
    entries_.push_back({item, share, column});
    normalise();
    invalidate();
    // New geometry is computed only in the next setGeometry, so the widths emitted by this reset
    // still come from the previous sections.
    reset();
}

QLayoutItem* Header::Layout::takeAt(int index)
{
    // The cast through unsigned turns a negative index into a huge one, so a single comparison
    // covers both ends.
    if (static_cast<size_t>(static_cast<unsigned>(index)) >= entries_.size())
        return nullptr;
    QLayoutItem* item = entries_[static_cast<size_t>(index)].item;
    entries_.erase(entries_.begin() + index);
    normalise();
    invalidate();
    reset();
    return item;
}

QLayoutItem* Header::Layout::itemAt(int index) const
{
    // Qt walks a layout by raising the index until it gets null, so an index past the end is a
    // normal request.
    if (static_cast<size_t>(static_cast<unsigned>(index)) >= entries_.size())
        return nullptr;
    return entries_[static_cast<size_t>(index)].item;
}

int Header::Layout::count() const
{
    return static_cast<int>(entries_.size());
}

Qt::Orientations Header::Layout::expandingDirections() const
{
    return Qt::Horizontal;
}

// The titles wrap, so a narrower header may need more height.
bool Header::Layout::hasHeightForWidth() const
{
    return true;
}

// Passes fix the columns whose share is below their minimum until none is;
// the rounding rest goes to the last visible column. With no share left,
// each column gets its minimum.
std::vector<int> Header::Layout::distribute(int width) const
{
    std::vector<int> widths(entries_.size(), 0);
    std::vector<bool> fixed(entries_.size(), false);
    int n = 0;
    double share = 1.0;
    size_t last = entries_.size();
    for (size_t i = 0; i < entries_.size(); ++i)
    {
        if (isVisible(entries_[i]))
        {
            ++n;
            last = i;
        }
        else
        {
            // Hidden columns keep their share for when they return; the visible ones divide the
            // width by what is left. With 0.2 hidden, the scale is the width divided by 0.8.
            share -= entries_[i].share;
        }
    }
    // Each visible column costs one gap, and one more pixel is set aside: a width of 300 with two
    // columns leaves 289.
    const int available = width - 1 - kGap * n;
    int remaining = available;
    double remainingShare = share;
    int sum = 0;
    // Fixing a column changes the scale for the others, so the pass is repeated. With 105 pixels,
    // two equal shares and minimums of 80 and 10, the first pass offers 52 each and fixes the
    // first at 80; the second gives the other the remaining 25. Every repeat needs a newly fixed
    // column, so the loop ends.
    for (bool fixedOne = true; fixedOne;)
    {
        fixedOne = false;
        const bool noShare = remainingShare <= 0.0;
        const double scale = noShare ? 0.0 : static_cast<double>(remaining) / remainingShare;
        double acc = 0.0;
        sum = 0;
        for (size_t i = 0; i < entries_.size(); ++i)
        {
            if (!isVisible(entries_[i]))
                continue;
            if (!fixed[i])
            {
                const int minimum = itemMinimumWidth(entries_[i].item);
                // Fractions are cut off: two halves of 289 pixels get 144 each, and the pixel left
                // over goes to the last visible column below.
                const int w = static_cast<int>(scale * entries_[i].share + acc) - static_cast<int>(acc);
                if (noShare || unsignedLess(w, minimum))
                {
                    fixed[i] = true;
                    fixedOne = true;
                    widths[i] = minimum;
                    remaining -= minimum;
                    remainingShare -= entries_[i].share;
                }
                else
                {
                    widths[i] = w;
                }
                acc += w;
            }
            sum += widths[i];
        }
    }
    // The difference is negative when the minimums do not fit, so the last column bears the
    // shortage. With 89 pixels and two minimums of 80, the widths become 80 and 9.
    if (last < entries_.size())
        widths[last] += available - sum;
    // A header narrower than its gaps has no room for any column.
    for (int& w : widths)
        w = std::max(w, 0);
    return widths;
}

// Text narrower than its slot keeps its own width and can be centred; wider text is held to the
// slot, and the height is asked for that width. Both setGeometry and heightForWidth use this, so
// the height asked for matches the placement.
QSize Header::Layout::itemSize(QLayoutItem* item, int slot)
{
    const QSize hint = item->widget() ? item->widget()->sizeHint() : item->sizeHint();
    const int w = unsignedLess(hint.width(), slot) ? hint.width() : slot;
    const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : hint.height();
    return QSize(w, h);
}

void Header::Layout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const std::vector<int> widths = distribute(rect.width());
    const int availableHeight = rect.height() - kFrame;
    int x = kMargin;
    Header::Sections sections;
    sections.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i)
    {
        const Entry& entry = entries_[i];
        if (!isVisible(entry))
        {
            // A hidden column still gets a section, of width 0, so that an index means the same
            // column in sections and entries; pressed_ is used on both.
            sections.push_back({static_cast<size_t>(x), 0, entry.column});
            entry.item->setGeometry(QRect(x, kTop, 1, 1));
            continue;
        }
        const int slot = widths[i];
        const QSize size = itemSize(entry.item, slot);
        sections.push_back({static_cast<size_t>(x), static_cast<size_t>(slot), entry.column});
        // Centres the title in its slot: 40 pixels wide in a slot of 100 at x 3, it starts at 33.
        // A title taller than the room stays at kTop.
        entry.item->setGeometry(QRect(x + (slot - size.width()) / 2,
                                      kTop + std::max(availableHeight - size.height(), 0) / 2, size.width(),
                                      size.height()));
        x += slot + kGap;
    }
    // Unchanged geometry stops here, so repeated layout passes do not emit the same widths again.
    if (sections == *sections_)
        return;
    // Compared before the move below replaces the old sections.
    const bool countChanged = sections.size() != sections_->size();
    *sections_ = std::move(sections);
    // pressed_ still holds the old count as its mark for no press. After growing from 2 to 3
    // sections, that 2 would read as a press on the third column, so the reset must follow the new
    // sections.
    if (countChanged)
    {
        invalidate();
        reset();
    }
    run(sectionsChanged_);
}

// Uses the same widths as setGeometry and takes the tallest visible title plus margin and frame: a
// title 16 high gives 16 + 3 + 6 = 25.
int Header::Layout::heightForWidth(int width) const
{
    if (entries_.empty())
        return kFrame;
    const std::vector<int> widths = distribute(width);
    int m = 0;
    for (size_t i = 0; i < entries_.size(); ++i)
    {
        if (!isVisible(entries_[i]))
        {
            m = std::max(m, kMargin);
            continue;
        }
        const int h = itemSize(entries_[i].item, widths[i]).height();
        m = std::max(m, std::max(h, -kFrame) + kMargin);
    }
    return m + kFrame;
}

QSize Header::Layout::minimumSize() const
{
    // An invalid size, which tells Qt that there is no minimum.
    if (entries_.empty())
        return QSize(-1, -1);
    int width = 0;
    int height = 0;
    int visible = 0;
    for (const Entry& entry : entries_)
    {
        if (!isVisible(entry))
            continue;
        const QSize minimum = entry.item->minimumSize();
        width += minimum.width();
        height = std::max(height, minimum.height());
        ++visible;
    }
    // Counts only the gaps between columns; the check keeps a header with all columns hidden from
    // getting a negative width.
    if (visible > 0)
        width += kGap * (visible - 1);
    return QSize(width, height);
}

QSize Header::Layout::sizeHint() const
{
    return minimumSize();
}

// ---- Header ----

Header::Header(bool clickable, QWidget* parent) : QWidget(parent), clickable_(clickable)
{
    layout_ = new Layout(this, &sections_);
    // Without tracking, moves arrive only while a button is held, and the resize cursor would not
    // appear over a gap.
    setMouseTracking(true);
    setAutoFillBackground(true);
}

void Header::addColumn(const QString& title)
{
    QLabel* label = nullptr;
    if (clickable_)
    {
        auto* clickableLabel = new HintLabel<ClickableQLabel>(this);
        ESL_ASSERT(connect(clickableLabel, &ClickableQLabel::leftButtonClicked, this, &Header::headerClicked));
        label = clickableLabel;
    }
    else
    {
        label = new HintLabel<QLabel>(this);
    }
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setText(title);
    // Lets eventFilter see the pointer enter a title.
    label->installEventFilter(this);
    // Ends in Layout::addItem, which gives the column its id and share.
    layout_->addWidget(label);
}

// The position counts in the current order and is not the column id. A position out of range, or a
// state that already holds, changes nothing and emits nothing.
void Header::setColumnVisible(size_t position, bool visible)
{
    QLayoutItem* item = position < layout_->entries().size() ? layout_->entries()[position].item : nullptr;
    if (!item || !item->widget())
        return;
    if (Layout::isVisible(layout_->entries()[position]) == visible)
        return;
    item->widget()->setVisible(visible);
    layout_->invalidate();
    emit changed();
}

// Appends to out without clearing it, in the current order, which is the form setDescriptors reads
// back.
void Header::descriptors(std::vector<Descriptor>& out) const
{
    for (const Layout::Entry& entry : layout_->entries())
        out.push_back({entry.share, entry.column, Layout::isVisible(entry)});
}

void Header::setDescriptors(const std::vector<Descriptor>& dsc)
{
    std::vector<Layout::Entry>& entries = layout_->entries();
    ESL_ASSERT(dsc.size() == entries.size());
    size_t p = 0;
    for (const Descriptor& descriptor : dsc)
    {
        if (p >= entries.size())
            break;
        // Entries before p are settled. The wanted column is searched from p on and swapped into
        // place: ids 0 1 2 with descriptors 2 0 1 become 2 1 0, then 2 0 1. An id that is not
        // found, or was already placed, is skipped and p stays.
        for (size_t j = p; j < entries.size(); ++j)
        {
            if (entries[j].column != descriptor.column)
                continue;
            entries[j].share = descriptor.share;
            if (QWidget* widget = entries[j].item->widget())
                widget->setVisible(descriptor.visible);
            std::swap(entries[p], entries[j]);
            ++p;
            break;
        }
    }
    // The given shares need not add up to 1.
    layout_->normalise();
    layout_->invalidate();
}

void Header::headerClicked()
{
    for (const Layout::Entry& entry : layout_->entries())
    {
        if (entry.item->widget() && entry.item->widget() == sender())
        {
            // Emits the column id, which stays the same when titles are reordered.
            emit columnClicked(entry.column);
            return;
        }
    }
    // Reached when the sender is none of the titles, as in a direct call.
    emit columnClicked(0);
}

// A section of width 0 reports 0; the first shown one also covers the left
// margin, the others their gap; the last shown one gives back a pixel.
void Header::emitColumns()
{
    Columns columns;
    columns.reserve(sections_.size());
    size_t lastShown = sections_.size();
    for (size_t i = 0; i < sections_.size(); ++i)
    {
        const Section& section = sections_[i];
        size_t width = 0;
        if (section.width != 0)
        {
            // lastShown still equals the size until the first shown section is met, which marks
            // that one as first. Sections of 144 and 145 are reported as 148 and, after the last
            // pixel is given back, 149.
            width = section.width + (lastShown == sections_.size() ? kFirstExtra : kGap);
            lastShown = i;
        }
        columns.push_back({width, section.column});
    }
    if (lastShown < columns.size())
        columns[lastShown].width -= 1;
    emit columnsChanged(columns);
}

void Header::onLayoutChanged()
{
    update();
    // During a gap drag only the strip is repainted; endDrag sends the widths once at the end.
    if (resizing_)
        return;
    emitColumns();
    // The gaps may have moved under a resting pointer, so the cursor is chosen again.
    if (!pressPending())
        updateCursor(mapFromGlobal(QCursor::pos()));
}

void Header::endDrag(bool force)
{
    // Read before resizing_ is cleared. A plain click ends without a report; a finished gap drag
    // or a forced reset gives one.
    const bool report = force || resizing_;
    pressed_ = sections_.size();
    resizing_ = false;
    last_ = QPoint(0, 0);
    if (report)
    {
        emitColumns();
        emit changed();
    }
}

Header::Hit Header::hitTest(const QPoint& point, bool allowBeforeFirst) const
{
    const size_t none = sections_.size();
    const int x = point.x();
    for (size_t i = 0; i < sections_.size(); ++i)
    {
        const Section& section = sections_[i];
        // Finds the first section that does not end left of the point. If the point lies before
        // that section, it is in the gap owned by the column to the left: with sections from 3 to
        // 147 and from 152, x 150 gives column 0 on its gap. Past the last section the result is
        // the count, the same value that means no press.
        if (static_cast<int64_t>(section.left + section.width) < x)
            continue;
        const bool before = x < static_cast<int64_t>(section.left);
        // The left margin is no gap; it counts as the first column only if the caller allows it,
        // as a title drop does.
        if (i == 0)
            return (before && !allowBeforeFirst) ? Hit{none, false} : Hit{0, false};
        return before ? Hit{i - 1, true} : Hit{i, false};
    }
    return {none, false};
}

void Header::updateCursor(const QPoint& point)
{
    setCursor(hitTest(point, false).onGap ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

// Moves share from the columns on the side the gap moves to over to the
// first visible column on the other side; none shrinks below its minimum.
void Header::dragGap(const QPoint& point)
{
    const int dx = point.x() - last_.x();
    if (dx == 0)
        return;
    std::vector<Layout::Entry>& entries = layout_->entries();
    const size_t k = pressed_;
    int n = 0;
    double share = 1.0;
    for (const Layout::Entry& entry : entries)
    {
        if (Layout::isVisible(entry))
            ++n;
        else
            share -= entry.share;
    }
    // Moved on even if the columns lack room for the whole step, so the part that found no room is
    // not made up later.
    last_ = point;
    if (share <= 0.0 || k >= entries.size())
        return;
    // Pixels per unit of share, with only the gaps between columns taken off. At width 300 with
    // two visible columns it is 295, so a drag of 10 pixels moves a share of 10/295.
    const double scale = static_cast<double>(width() - kGap * n + kGap) / share;
    int amount = std::abs(dx);
    double moved = 0.0;
    auto shrink = [&](Layout::Entry& entry) {
        if (!Layout::isVisible(entry))
            return;
        const int room = static_cast<int>(entry.share * scale - itemMinimumWidth(entry.item));
        // A column at or below its minimum has no room and gives 0; the rest of the amount passes
        // to the next one.
        const int take = std::clamp(room, 0, amount);
        amount -= take;
        entry.share -= take / scale;
        moved += take / scale;
    };
    Layout::Entry* receiver = nullptr;
    if (dx < 0)
    {
        // Starts at the column next to the gap and goes outwards. For a move of 30 to the left, if
        // the pressed column has room for 20, the one before it gives the other 10.
        for (size_t i = k + 1; i-- > 0 && amount > 0;)
            shrink(entries[i]);
        for (size_t i = k + 1; i < entries.size() && !receiver; ++i)
            if (Layout::isVisible(entries[i]))
                receiver = &entries[i];
    }
    else
    {
        for (size_t i = k + 1; i < entries.size() && amount > 0; ++i)
            shrink(entries[i]);
        for (size_t i = k + 1; i-- > 0 && !receiver;)
            if (Layout::isVisible(entries[i]))
                receiver = &entries[i];
    }
    // The receiver gets exactly what was taken, so the sum of the shares stays the same.
    if (receiver)
        receiver->share += moved;
    layout_->invalidate();
}

// The pressed column takes the place of the one it is dropped on.
void Header::dropTitle(const QPoint& point)
{
    const Hit hit = hitTest(point, true);
    std::vector<Layout::Entry>& entries = layout_->entries();
    // Releasing on the pressed title itself is a plain click and does not reorder.
    if (hit.index >= sections_.size() || hit.index == pressed_ || pressed_ >= entries.size())
        return;
    const Layout::Entry entry = entries[pressed_];
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(pressed_));
    // The index was found before the erase, so the column lands where its target stood: of A B C,
    // A dropped on C gives B C A, and C dropped on A gives C A B.
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(std::min(hit.index, entries.size())), entry);
    layout_->invalidate();
    // Cancels the press and emits changed; the endDrag that follows the release then has nothing
    // to report.
    layout_->reset();
}

bool Header::event(QEvent* event)
{
    switch (event->type())
    {
    case QEvent::MouseButtonPress:
    {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        const QPoint point = mouse->position().toPoint();
        const Hit hit = hitTest(point, false);
        // Outside the sections the index is the count, so no press becomes pending.
        pressed_ = hit.index;
        resizing_ = hit.onGap;
        last_ = point;
        return true;
    }
    case QEvent::MouseMove:
    {
        const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (resizing_)
            dragGap(point);
        else if (!pressPending())
            updateCursor(point);
        break;
    }
    case QEvent::MouseButtonRelease:
    {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            break;
        // The drop must come before endDrag, which clears the pressed column.
        if (!resizing_ && pressPending())
            dropTitle(static_cast<QMouseEvent*>(event)->position().toPoint());
        endDrag(false);
        break;
    }
    // Leaving the strip drops a pending title press without reordering.
    case QEvent::Leave: endDrag(false); break;
    default: break;
    }
    return QWidget::event(event);
}

bool Header::eventFilter(QObject* watched, QEvent* event)
{
    // A title without its own cursor shows the header's, so a resize cursor left over from a gap
    // is put back to the arrow.
    if (event->type() == QEvent::Enter)
        setCursor(Qt::ArrowCursor);
    return QWidget::eventFilter(watched, event);
}

void Header::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    const QColor dark = palette().color(QPalette::Active, QPalette::Dark);
    painter.setPen(QPen(dark, 1));
    painter.drawRect(0, 0, width() - 1, height() - 1);
    painter.setPen(QPen(dark, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(1, 1, width(), 1);
    if (sections_.size() < 2)
        return;
    painter.setPen(QPen(dark, 1));
    for (size_t i = 0; i + 1 < sections_.size(); ++i)
    {
        const Section& section = sections_[i];
        if (section.width == 0)
            continue;
        // Draws the separator inside the gap: a section ending at 147 gets its line at 150, before
        // the next one starts at 152.
        const int x = static_cast<int>(section.left + section.width) + kMargin;
        painter.drawLine(x, kTop, x, height() - kMargin);
    }
}
