#include "toolkit/layouts/flow_layout.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "esl/esl_assert.h"

namespace {

// Gathers the items of one row and lays them out once the row is full.
class RowIsolator
{
public:
    RowIsolator(int spacing, int width) : spacing_(spacing), roomLeft_(width) {}

    // True when the item joined the row; an empty row takes any item, however
    // wide, so that a too wide item still gets a row of its own.
    bool append(QLayoutItem* item)
    {
        ESL_ASSERT(item && "RowIsolator::append");
        const int needed = item->sizeHint().width() + (items_.empty() ? 0 : spacing_);
        if (roomLeft_ - needed < 1 && !items_.empty())
            return false;
        roomLeft_ -= needed;
        height_ = std::max(height_, item->sizeHint().height());
        if (item->expandingDirections())
            ++expanding_;
        items_.push_back(item);
        return true;
    }

    int height() const { return height_; }

    // The spare width is shared evenly among the expanding items, the last
    // ones getting what rounding leaves; each item is centred in the row.
    void place(int left, int top) const
    {
        int spare = std::max(roomLeft_, 0);
        const int share = expanding_ > 0 ? (2 * spare + expanding_) / (2 * expanding_) : 0;
        int x = left;
        for (QLayoutItem* item : items_)
        {
            const QSize hint = item->sizeHint();
            int width = hint.width();
            if (item->expandingDirections())
            {
                const int extra = std::min(share, spare);
                width += extra;
                spare -= extra;
            }
            item->setGeometry(QRect(x, top + (height_ - hint.height()) / 2, width, hint.height()));
            x += width + spacing_;
        }
    }

private:
    int spacing_;
    int roomLeft_;
    int height_ = 0;
    int expanding_ = 0;
    std::vector<QLayoutItem*> items_;
};

} // namespace

FlowLayout::FlowLayout(int spacing)
{
    setSpacing(spacing);
}

// A layout made inside another one joins it at once, as an item of it.
FlowLayout::FlowLayout(QLayout* parentLayout, int spacing)
{
    setSpacing(spacing);
    if (parentLayout)
    {
        setParent(parentLayout);
        parentLayout->addItem(this);
    }
}

FlowLayout::FlowLayout(QWidget* parent, int margin, int spacing) : QLayout(parent)
{
    setContentsMargins(margin, margin, margin, margin);
    setSpacing(spacing);
}

// Each item leaves the list before it goes: a child layout's removal comes
// back to this layout as a child event while it is deleted.
FlowLayout::~FlowLayout()
{
    while (!items_.empty())
    {
        QLayoutItem* item = items_.front();
        items_.pop_front();
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items_.push_back(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return *std::next(items_.begin(), index);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    const auto at = std::next(items_.begin(), index);
    QLayoutItem* item = *at;
    items_.erase(at);
    return item;
}

int FlowLayout::count() const
{
    return static_cast<int>(items_.size());
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return layoutRows(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size(-1, -1);
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    size.setHeight(heightForWidth(size.width()));
    return size;
}

// Summed in 64 bits: items without a limit each bring Qt's unlimited size,
// and a few of them would leave the int range.
QSize FlowLayout::maximumSize() const
{
    if (items_.empty())
        return QSize(-1, -1);
    const qint64 spacings = qint64(spacing()) * (count() - 1);
    qint64 width = -1 + spacings;
    qint64 height = -1 + spacings;
    for (const QLayoutItem* item : items_)
    {
        const QSize maximum = item->maximumSize();
        width += maximum.width();
        height += maximum.height();
    }
    return QSize(static_cast<int>(std::min<qint64>(width, QLAYOUTSIZE_MAX)),
                 static_cast<int>(std::min<qint64>(height, QLAYOUTSIZE_MAX)));
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    layoutRows(rect, true);
}

int FlowLayout::layoutRows(const QRect& rect, bool place) const
{
    if (rect.width() > 1)
        layoutWidth_ = rect.width();
    int y = 0;
    auto next = items_.begin();
    while (next != items_.end())
    {
        RowIsolator row(spacing(), layoutWidth_);
        while (next != items_.end() && row.append(*next))
            ++next;
        const int gap = y == 0 ? 0 : spacing();
        if (place)
            row.place(rect.left(), rect.top() + y + gap);
        y += gap + row.height();
    }
    return y;
}
