/*
 * Keeps a column of row widgets in step with a vector of the same order and tracks one current
 * row, which holds the keyboard focus. Rows register themselves from their constructor and leave
 * from their destructor, so creating or deleting a row is enough to change the list. Clicks and
 * focus changes in a row or its watched children, as well as the arrow keys, end in setCurrent,
 * which moves the focus, notifies both rows and starts the delayed scroll.
 */
#include "toolkit/lists/widget_list.h"

#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "esl/esl_assert.h"
#include "support/exec/functor.h"
#include "support/exec/timer_executer.h"
#include "toolkit/compat/child_inserted.h"

namespace {

const int kScrollDelayMs = 100;
const int kVisibleMargin = 50;

// The key is fetched once per row before sorting, so comparisons make no virtual calls.
struct SortEntry
{
    QString key;
    WidgetListItem* row;
};

// Bottom-up merge sort: runs of 1, 2, 4, … merged alternately between the
// two buffers; ties keep the old order.
void mergeSort(std::vector<SortEntry>& entries)
{
    std::vector<SortEntry> other(entries.size());
    std::vector<SortEntry>* from = &entries;
    std::vector<SortEntry>* to = &other;
    const size_t n = entries.size();
    for (size_t run = 1; run < n; run *= 2)
    {
        for (size_t left = 0; left < n; left += 2 * run)
        {
            const size_t middle = std::min(left + run, n);
            const size_t right = std::min(left + 2 * run, n);
            size_t a = left;
            size_t b = middle;
            size_t out = left;
            // The right run wins only when strictly smaller, which is what keeps ties in order.
            while (a < middle && b < right)
                (*to)[out++] = ((*from)[b].key < (*from)[a].key) ? (*from)[b++] : (*from)[a++];
            while (a < middle)
                (*to)[out++] = (*from)[a++];
            while (b < right)
                (*to)[out++] = (*from)[b++];
        }
        std::swap(from, to);
    }
    // Each pass swaps the buffers, so after an odd number of passes the result lies in the other
    // one: 5 entries take runs of 1, 2 and 4, three passes, and are moved back, while 3 entries
    // take two and are already in place.
    if (from != &entries)
        entries = std::move(*from);
}

} // namespace

WidgetList::WidgetList(QWidget* parent, int spacing)
    : QScrollArea(parent), container_(new QFrame), layout_(new QVBoxLayout),
      scrollExecuter_(std::make_unique<TimerExecuter>(
          kScrollDelayMs, functor::makeMethodCommand(this, &WidgetList::ensureCurrentVisible)))
{
    layout_->setAlignment(Qt::AlignTop);
    layout_->setSpacing(spacing);
    layout_->setContentsMargins(0, 0, 0, 0);
    container_->setLayout(layout_);
    setWidget(container_);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
}

// Rows destroyed here find an empty list and leave nothing to update.
WidgetList::~WidgetList()
{
    // The rows must go before the base class destroys its child widgets: each row's destructor
    // calls back into this list, whose members would be gone by then.
    std::vector<WidgetListItem*> rows;
    rows.swap(items_);
    current_ = nullptr;
    for (WidgetListItem* row : rows)
        delete row;
    scrollExecuter_.reset();
}

void WidgetList::setCurrent(WidgetListItem* row)
{
    if (row == current_ || (row && !row->isSelectable()))
        return;
    if (WidgetListItem* previous = current_)
    {
        setFocusProxy(nullptr);
        previous->setFocusPolicy(Qt::NoFocus);
        current_ = nullptr;
        previous->currentChanged();
    }
    // Set before the row takes the focus: the focus event comes back through selectOn to
    // setCurrent, which then finds nothing to change.
    current_ = row;
    if (!row)
        return;
    setFocusProxy(row);
    row->setFocusPolicy(Qt::StrongFocus);
    row->setFocus(Qt::OtherFocusReason);
    row->currentChanged();
    // Scrolling is left to the executer because a row that addItem has just put in the layout has
    // no final position yet.
    scrollExecuter_->start();
}

void WidgetList::selectFirst()
{
    for (WidgetListItem* row : items_)
    {
        if (row->isSelectable())
        {
            setCurrent(row);
            return;
        }
    }
}

bool WidgetList::moveCurrent(bool forward)
{
    // Without a current row the search fails and nothing moves. False means that the current row
    // was left as it is, which removeItem relies on to try the other direction.
    const auto at = std::find(items_.begin(), items_.end(), current_);
    if (at == items_.end())
        return false;
    if (forward)
    {
        for (auto it = at + 1; it != items_.end(); ++it)
        {
            if ((*it)->isSelectable())
            {
                setCurrent(*it);
                return true;
            }
        }
    }
    else
    {
        for (auto it = at; it != items_.begin();)
        {
            --it;
            if ((*it)->isSelectable())
            {
                setCurrent(*it);
                return true;
            }
        }
    }
    return false;
}

void WidgetList::addItem(WidgetListItem* row)
{
    items_.push_back(row);
    layout_->addWidget(row, 0, Qt::AlignTop);
    // This runs inside the row's base constructor, so a derived class's override of currentChanged
    // is not reached when a new row becomes current here.
    if (!current_ && row->isSelectable())
        setCurrent(row);
}

void WidgetList::removeItem(WidgetListItem* row)
{
    if (items_.empty())
        return;
    const auto i = std::find(items_.begin(), items_.end(), row);
    ESL_ASSERT(i != items_.end());
    // The next selectable row takes over, or else the nearest one before: with A, B and C,
    // removing a current B selects C, and removing C then selects A.
    if (row == current_ && !moveCurrent(true) && !moveCurrent(false))
        setCurrent(nullptr);
    // Looked up again because the change of current row runs virtual row code, after which the
    // earlier iterator need not be valid.
    items_.erase(std::find(items_.begin(), items_.end(), row));
}

// The current row stays current.
void WidgetList::sort()
{
    std::vector<SortEntry> entries;
    entries.reserve(items_.size());
    for (size_t i = 0; i < items_.size(); ++i)
    {
        layout_->removeWidget(items_[i]);
        entries.push_back({items_[i]->sortKey(), items_[i]});
    }
    mergeSort(entries);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        items_[i] = entries[i].row;
        layout_->addWidget(entries[i].row, 0, Qt::AlignTop);
    }
}

void WidgetList::ensureCurrentVisible()
{
    // Aims at the middle of the row's height: a row at y 200 with height 40 gives 220, and the
    // margin of 50 then covers 170 to 270. The current row may have gone since the timer was
    // started.
    if (current_)
        ensureVisible(current_->x(), current_->y() + current_->height() / 2, kVisibleMargin, kVisibleMargin);
}

// Up and Down never reach the parent, even at either end.
void WidgetList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up)
        moveCurrent(false);
    else if (event->key() == Qt::Key_Down)
        moveCurrent(true);
    else
        event->ignore();
}

// ---- WidgetListItem ----

WidgetListItem::WidgetListItem(WidgetList* list, bool selectable)
    : QFrame(list ? list->container() : nullptr), list_(list), selectable_(selectable)
{
    ESL_ASSERT(list);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    list_->addItem(this);
}

WidgetListItem::~WidgetListItem()
{
    list_->removeItem(this);
}

void WidgetListItem::currentChanged()
{
    update();
}

// Rows that do not override this share one key, so sort leaves them in their old order among
// themselves.
QString WidgetListItem::sortKey() const
{
    return QString();
}

void WidgetListItem::selectOn(const QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn)
        list_->setCurrent(this);
}

bool WidgetListItem::event(QEvent* event)
{
    selectOn(event);
    compat::postChildInserted(this, event);
    // Watching the child lets a press or focus inside it select the whole row; the filter does not
    // consume the event, so the child still handles it.
    if (QObject* child = compat::insertedChild(this, event))
        child->installEventFilter(this);
    return QFrame::event(event);
}

bool WidgetListItem::eventFilter(QObject* watched, QEvent* event)
{
    selectOn(event);
    return QObject::eventFilter(watched, event);
}
