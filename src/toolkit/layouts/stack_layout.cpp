#include "toolkit/layouts/stack_layout.h"

StackLayout::StackLayout(QWidget* parent) : QLayout(parent) {}

// Each item leaves the list before it goes: a child layout's removal comes
// back to this layout as a child event while it is deleted.
StackLayout::~StackLayout()
{
    while (!items_.empty())
    {
        QLayoutItem* item = items_.back();
        items_.pop_back();
        delete item;
    }
}

void StackLayout::addItem(QLayoutItem* item)
{
    items_.push_back(item);
}

QLayoutItem* StackLayout::itemAt(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return items_[static_cast<size_t>(index)];
}

QLayoutItem* StackLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = items_[static_cast<size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

int StackLayout::count() const
{
    return static_cast<int>(items_.size());
}

Qt::Orientations StackLayout::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

QSize StackLayout::sizeHint() const
{
    QSize size(-1, -1);
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->sizeHint());
    return size;
}

QSize StackLayout::minimumSize() const
{
    QSize size(-1, -1);
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    return size;
}

// Showing and hiding the items is the owner's business.
void StackLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    for (QLayoutItem* item : items_)
        item->setGeometry(rect);
}
