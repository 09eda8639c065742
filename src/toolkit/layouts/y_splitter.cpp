/*
 * Lays out child widgets in a row or column with a draggable handle between neighbours. The state
 * is d->list, where widgets and handles alternate and both ends are widgets, so three widgets give
 * five entries with handles at 1 and 3. Children enter through a deferred insertion event, or at
 * once when a method is called with a widget not yet listed, and leave through ChildRemoved.
 * Methods that look widgets up to change them flush pending insertions first. Changes to the list
 * must keep the alternation and end with handle ids equal to their list positions.
 */
#include "toolkit/layouts/y_splitter.h"

#include <algorithm>

#include <QChildEvent>
#include <QCoreApplication>
#include <QStyle>

#include "esl/esl_assert.h"
#include "support/widgets/child_inserted_events.h"
#include "toolkit/compat/child_inserted.h"
#include "toolkit/compat/qt3_compat.h"
#include "toolkit/layouts/splitter_geometry.h"
#include "toolkit/layouts/y_splitter_handle.h"
#include "toolkit/layouts/y_splitter_private.h"

namespace {

// Kept per entry. The first two override the splitter's own setting, and kFollowSplitter defers to
// childrenCollapsible.
enum CollapsibleBits
{
    kNeverCollapsible = 0,
    kAlwaysCollapsible = 1,
    kFollowSplitter = 2
};

// False for windows such as dialogs, menus and tool tips, which can be children of the splitter
// without taking part in its layout.
bool isPlainWidget(const QWidget* widget)
{
    return (widget->windowFlags() & Qt::WindowType_Mask) == Qt::Widget;
}

} // namespace

YSplitter::YSplitter(QWidget* parent, const char* name) : QFrame(parent)
{
    init(Qt::Horizontal, name);
}

YSplitter::YSplitter(Qt::Orientation orientation, QWidget* parent, const char* name) : QFrame(parent)
{
    init(orientation, name);
}

YSplitter::~YSplitter()
{
    d->list.clear();
}

void YSplitter::init(Qt::Orientation orientation, const char* name)
{
    // Nearly everything here goes through d, so it is created before any other call.
    d = std::make_unique<Private>();
    compat::setObjectName(this, name);
    _orientation = orientation;
    if (orientation == Qt::Horizontal)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // setSizePolicy marks the policy as chosen by the application. Clearing the mark keeps this
    // one a default, which setOrientation may still transpose.
    setAttribute(Qt::WA_WState_OwnSizePolicy, false);
}

// --- Properties

void YSplitter::setOrientation(Qt::Orientation orientation)
{
    if (orientation == _orientation)
        return;
    // A policy the application set itself is kept as it is. Otherwise the default is turned with
    // the splitter, and the mark is cleared again because setSizePolicy has just set it.
    if (!testAttribute(Qt::WA_WState_OwnSizePolicy))
    {
        QSizePolicy policy = sizePolicy();
        policy.transpose();
        setSizePolicy(policy);
        setAttribute(Qt::WA_WState_OwnSizePolicy, false);
    }
    _orientation = orientation;
    for (const auto& entry : d->list)
        if (entry->isHandle)
            static_cast<YSplitterHandle*>(entry->widget)->setOrientation(orientation);
    recalculateLimits(isVisible());
}

void YSplitter::setChildrenCollapsible(bool collapsible)
{
    d->childrenCollapsible = collapsible;
}

bool YSplitter::childrenCollapsible() const
{
    return d->childrenCollapsible;
}

void YSplitter::setWidgetCollapsible(QWidget* widget, bool collapsible)
{
    // After this call the widget no longer follows setChildrenCollapsible, whichever value is
    // given. A widget not yet in the splitter is added by entryFor.
    entryFor(widget)->collapsible = collapsible ? kAlwaysCollapsible : kNeverCollapsible;
}

void YSplitter::setWidgetResizeMode(QWidget* widget, ResizeMode mode)
{
    entryFor(widget)->resizeMode = mode;
}

void YSplitter::setOpaqueResize(bool on)
{
    d->opaque = on;
}

bool YSplitter::opaqueResize() const
{
    return d->opaque;
}

int YSplitter::handleWidth() const
{
    // Zero or a negative width means none was set, and the style decides.
    if (d->handleWidth > 0)
        return d->handleWidth;
    return style()->pixelMetric(QStyle::PM_SplitterWidth, nullptr, nullptr);
}

void YSplitter::setHandleWidth(int width)
{
    d->handleWidth = width;
    refreshHandles();
}

void YSplitter::refreshHandles()
{
    // Handles keep a copy of their width in storedSize, so a new width or style has to be written
    // into each one before the limits are worked out again.
    for (const auto& entry : d->list)
        if (entry->isHandle)
            entry->storedSize = handleWidth();
    recalculateLimits(isVisible());
}

// --- The layout list

YSplitter::Entry* YSplitter::findEntry(const QWidget* widget) const
{
    const int index = indexOf(widget);
    return index < 0 ? nullptr : d->list[static_cast<size_t>(index)].get();
}

int YSplitter::indexOf(const QWidget* widget) const
{
    for (size_t i = 0; i < d->list.size(); ++i)
        if (d->list[i]->widget == widget)
            return static_cast<int>(i);
    return -1;
}

void YSplitter::flushChildInserted()
{
    flushChildInsertedEvents(this);
}

// Returns the widget's entry, creating it at the back if needed. Flushing first gives children
// whose insertion is still pending their entries ahead of a newly added widget.
YSplitter::Entry* YSplitter::entryFor(QWidget* widget)
{
    ESL_ASSERT(widget);
    flushChildInserted();
    if (Entry* entry = findEntry(widget))
        return entry;
    return insertWidgetEntry(widget, false);
}

// The handle goes in before the widget, and this one order serves both ends. Adding C to A h B
// gives A h B k C at the back and C k A h B at the front. The first widget gets no handle. If
// reparenting causes an insertion event later, childInserted finds the entry and does nothing.
YSplitter::Entry* YSplitter::insertWidgetEntry(QWidget* widget, bool atFront)
{
    // An entry must go when its widget goes; only children tell us so.
    if (widget->parent() != this)
        widget->setParent(this);
    YSplitterHandle* handle = nullptr;
    if (!d->list.empty())
    {
        // The list's size is the position the handle gets when appended. At the front the id is
        // wrong until renumberHandles runs below.
        handle = makeHandle(widget, static_cast<int>(d->list.size()));
        auto entry = std::make_unique<Entry>();
        entry->resizeMode = KeepSize;
        entry->collapsible = kFollowSplitter;
        entry->isHandle = 1;
        entry->widget = handle;
        entry->object = handle;
        entry->storedSize = along(_orientation, handle->sizeHint());
        d->list.insert(atFront ? d->list.begin() : d->list.end(), std::move(entry));
    }
    auto entry = std::make_unique<Entry>();
    entry->widget = widget;
    entry->object = widget;
    Entry* result = entry.get();
    d->list.insert(atFront ? d->list.begin() : d->list.end(), std::move(entry));
    if (atFront)
        renumberHandles();
    // Qt does not show a child created under a parent that is already visible, so the handle needs
    // its own show().
    if (handle && isVisible())
        handle->show();
    return result;
}

YSplitterHandle* YSplitter::makeHandle(const QWidget* widget, int id)
{
    const QByteArray name = "qt_splithandle_" + widget->objectName().toLatin1();
    auto* handle = new YSplitterHandle(_orientation, this, name.constData());
    handle->setId(id);
    return handle;
}

void YSplitter::renumberHandles()
{
    for (size_t i = 0; i < d->list.size(); ++i)
        if (d->list[i]->isHandle)
            static_cast<YSplitterHandle*>(d->list[i]->widget)->setId(static_cast<int>(i));
}

// A valid handle has a neighbour on both sides, so the first and last positions are refused. These
// tests also keep the list access in range.
bool YSplitter::isHandleId(int id) const
{
    return id > 0 && id + 1 < static_cast<int>(d->list.size()) && d->list[static_cast<size_t>(id)]->isHandle;
}

int YSplitter::storedSize(Entry* entry) const
{
    // -1 means not measured yet. The size hint is used unless it is invalid or the widget was
    // resized explicitly, when its present size counts. The result is kept, so later hints do not
    // change it.
    if (entry->storedSize == -1)
    {
        const QSize hint = entry->widget->sizeHint();
        if (hint.width() < 0 || hint.height() < 0 || entry->widget->testAttribute(Qt::WA_Resized))
            entry->storedSize = along(_orientation, entry->widget->size());
        else
            entry->storedSize = along(_orientation, hint);
    }
    return entry->storedSize;
}

bool YSplitter::isCollapsible(const Entry* entry) const
{
    if (entry->collapsible == kFollowSplitter)
        return d->childrenCollapsible;
    return entry->collapsible == kAlwaysCollapsible;
}

// Returns a list position, with 0 for none; 0 can serve because the first entry is a widget. In A
// h B, A gives 1 and B gives 0.
int YSplitter::handleAfter(QWidget* widget) const
{
    const int index = indexOf(widget);
    if (index < 0 || index + 1 >= static_cast<int>(d->list.size()))
        return 0;
    return d->list[static_cast<size_t>(index + 1)]->isHandle ? index + 1 : 0;
}

// --- Child events

bool YSplitter::event(QEvent* event)
{
    // The deferred insertion event ends here and is not passed on to QFrame.
    if (event->type() == childInsertedEventType())
    {
        if (QObject* child = compat::insertedChild(this, event))
            childInserted(child);
        return true;
    }
    switch (event->type())
    {
    case QEvent::Show:
        if (d->firstShow)
        {
            d->firstShow = false;
            recalculateLimits(isVisible());
        }
        break;
    case QEvent::LayoutRequest: recalculateLimits(isVisible()); break;
    default: break;
    }
    return QFrame::event(event);
}

void YSplitter::childEvent(QChildEvent* event)
{
    // ChildAdded can arrive while the child is still being constructed, so its type cannot be
    // relied on yet and the insertion is put off. Removal is handled at once, before the pointer
    // goes stale.
    if (event->type() == QEvent::ChildAdded)
        compat::postChildInserted(this, event);
    else if (event->type() == QEvent::ChildRemoved)
        childRemoved(event->child());
    QFrame::childEvent(event);
}

void YSplitter::childInserted(QObject* child)
{
    auto* widget = qobject_cast<QWidget*>(child);
    // The drag band, windows and widgets already listed get no entry. The last test matters
    // because handles and widgets inserted directly are children too, and their events may come
    // after their entries.
    if (!widget || widget == d->band || !isPlainWidget(widget) || findEntry(widget))
        return;
    insertWidgetEntry(widget, false);
    recalculateLimits(isVisible());
}

void YSplitter::childRemoved(QObject* child)
{
    auto& list = d->list;
    // Compares addresses alone, since the child may be partly destroyed and no longer a QWidget.
    const auto found =
        std::find_if(list.begin(), list.end(), [child](const auto& entry) { return entry->object == child; });
    if (found == list.end())
        return;
    const size_t index = static_cast<size_t>(found - list.begin());
    if ((*found)->isHandle)
    {
        // Someone else took a handle away: a new one keeps the list's shape.
        Entry* entry = found->get();
        // A handle has a widget after it, so index + 1 exists. The new handle takes over the old
        // position and id.
        YSplitterHandle* handle = makeHandle(list[index + 1]->widget, static_cast<int>(index));
        entry->widget = handle;
        entry->object = handle;
        if (isVisible())
            handle->show();
        relayout();
        return;
    }
    list.erase(found);
    // The handle before the widget goes with it, or for the first widget the one after, which has
    // moved to 0. Removing B from A h B k C leaves A h k C, then h at 1 goes and A k C remains.
    const size_t companion = index == 0 ? 0 : index - 1;
    if (companion < list.size() && list[companion]->isHandle)
    {
        QWidget* handle = list[companion]->widget;
        // The entry must go before the handle is deleted. Deleting sends ChildRemoved straight
        // back here, and an entry still listed would be given a replacement handle.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(companion));
        delete handle;
    }
    renumberHandles();
    relayout();
}

// --- Reordering

void YSplitter::moveWidgetToFront(QWidget* widget)
{
    ESL_ASSERT(widget);
    flushChildInserted();
    const int index = indexOf(widget);
    if (index < 0)
    {
        insertWidgetEntry(widget, true);
    }
    else if (index > 0)
    {
        auto& list = d->list;
        const auto at = static_cast<std::ptrdiff_t>(index);
        // The widget moves together with the handle before it. Moving C in A h B k C takes out k
        // and C, then puts k and C in front in turn: C k A h B. A widget already first stays where
        // it is.
        auto handle = std::move(list[static_cast<size_t>(index - 1)]);
        auto entry = std::move(list[static_cast<size_t>(index)]);
        list.erase(list.begin() + at - 1, list.begin() + at + 1);
        list.insert(list.begin(), std::move(handle));
        list.insert(list.begin(), std::move(entry));
    }
    renumberHandles();
}

void YSplitter::moveWidgetToBack(QWidget* widget)
{
    ESL_ASSERT(widget);
    flushChildInserted();
    const int index = indexOf(widget);
    if (index < 0)
    {
        insertWidgetEntry(widget, false);
    }
    else
    {
        auto& list = d->list;
        auto entry = std::move(list[static_cast<size_t>(index)]);
        list.erase(list.begin() + index);
        if (!list.empty())
        {
            // After the erase, index names the handle that followed the widget, or for the last
            // widget is clamped to the handle before it. Moving A in A h B k C gives B k C h A;
            // moving C puts k and C back where they were. A sole widget leaves the list empty and
            // skips this.
            const size_t current = std::min(static_cast<size_t>(index), list.size() - 1);
            auto next = std::move(list[current]);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(current));
            list.push_back(std::move(next));
        }
        list.push_back(std::move(entry));
    }
    renumberHandles();
}

// --- Sizes

QList<int> YSplitter::sizes() const
{
    const_cast<YSplitter*>(this)->ensurePolished();
    QList<int> result;
    for (const auto& entry : d->list)
        if (!entry->isHandle)
            result.append(isCollapsed(entry->widget) ? 0 : along(_orientation, entry->widget->size()));
    return result;
}

void YSplitter::setSizes(const QList<int>& sizes)
{
    // Pending children need their entries now, or the sizes would be dealt out to too few widgets.
    flushChildInserted();
    qsizetype next = 0;
    for (const auto& entry : d->list)
    {
        if (entry->isHandle)
            continue;
        // Widgets beyond the end of the list keep their stored size, and surplus sizes are
        // ignored.
        if (next >= sizes.size())
            break;
        QWidget* widget = entry->widget;
        entry->storedSize = std::max(sizes[next++], 0);
        const int minimum = along(_orientation, smartMinimumSize(widget));
        // Zero collapses a widget if it may collapse. With a minimum of 50, a collapsible widget
        // given 0 keeps 0, while a non-collapsible one given 0, or either kind given 30, gets 50.
        // Negative sizes count as 0.
        if (entry->storedSize == 0 && isCollapsible(entry.get()) && minimum > 0)
        {
            widget->move(-1, -1);
            continue;
        }
        entry->storedSize = std::max(entry->storedSize, minimum);
        widget->move(0, 0);
    }
    relayout();
}

void YSplitter::resizeEvent(QResizeEvent* event)
{
    relayout();
    QFrame::resizeEvent(event);
}

void YSplitter::changeEvent(QEvent* event)
{
    // The handle width may come from the style, so the handles' stored sizes are renewed.
    if (event->type() == QEvent::StyleChange)
        refreshHandles();
    QFrame::changeEvent(event);
}
