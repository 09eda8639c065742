/*
 * Routes a widget's drop events to the first registered handler that can take them, and wraps MIME
 * data for outgoing drags. canDrop and handleDrop share one lookup, handlerFor, so both choose a
 * handler in the same way. Handlers and lists hold plain pointers to each other, and each side
 * removes itself from the other when destroyed, so either may go first. SafeDragObject forwards
 * queries to the MIME object it owns.
 */
#include "toolkit/lists/dnd.h"

#include <QDrag>
#include <QDropEvent>
#include <QWidget>

#include "esl/esl_assert.h"
#include "toolkit/compat/qt3_compat.h"

namespace dnd {

namespace {

// The inner data's own retrieveData is protected; its pointer to member
// reaches it on any QMimeData, with the inner object's override.
struct MimeDataAccess : QMimeData
{
    using QMimeData::retrieveData;
};

bool takes(Handler* handler, QDropEvent* event)
{
    // The format test comes before canHandle, so a handler is not asked about an event that lacks
    // its format.
    return event->mimeData() && event->mimeData()->hasFormat(handler->format()) && handler->canHandle(event);
}

Handler* handlerFor(const HandlerList& list, QDropEvent* event)
{
    ESL_ASSERT(event);
    // A copy: a handler asked may add or remove handlers.
    const QVector<Handler*> handlers = list.handlers();
    // Each handler from the copy is looked up in the live list again before it is used, as one
    // removed by an earlier canHandle may already be destroyed.
    for (Handler* handler : handlers)
        if (list.handlers().contains(handler) && takes(handler, event))
            return handler;
    return nullptr;
}

} // namespace

HandlerList::~HandlerList()
{
    // Without this, a handler that outlives the list would call remove on a dead list from its
    // destructor.
    for (Handler* handler : std::as_const(handlers_))
        handler->lists_.removeAll(this);
}

void HandlerList::add(Handler* handler)
{
    ESL_ASSERT(handler);
    handlers_.append(handler);
    // A handler added twice stands twice in handlers_, but its list is noted once; remove clears
    // both sides with removeAll.
    if (!handler->lists_.contains(this))
        handler->lists_.append(this);
}

void HandlerList::remove(Handler* handler)
{
    handlers_.removeAll(handler);
    if (handler)
        handler->lists_.removeAll(this);
}

Handler::Handler(HandlerList& list, const char* format) : format_(compat::fromAscii(format))
{
    list.add(this);
}

Handler::~Handler()
{
    // remove() edits lists_, so it runs over a copy.
    const QVector<HandlerList*> lists = lists_;
    for (HandlerList* list : lists)
        list->remove(this);
}

bool canDrop(const HandlerList& list, QDropEvent* event)
{
    return handlerFor(list, event) != nullptr;
}

void handleDrop(HandlerList& list, QDropEvent* event)
{
    Handler* handler = handlerFor(list, event);
    if (!handler)
        return;
    // Accepted before the call, so the handler can still change the event's state.
    event->accept();
    handler->handle(event);
}

SafeDragObject::SafeDragObject(QMimeData* mime, QWidget* dragSource, const char* name)
    : mime_(mime), dragSource_(dragSource)
{
    ESL_ASSERT(!!mime_);
    compat::setObjectName(this, name);
}

SafeDragObject::~SafeDragObject()
{
    delete mime_;
}

QString SafeDragObject::format(int n) const
{
    const QStringList all = mime_->formats();
    return n >= 0 && n < all.size() ? all.at(n) : QString();
}

bool SafeDragObject::provides(const char* format) const
{
    return mime_->hasFormat(compat::fromAscii(format));
}

QByteArray SafeDragObject::encodedData(const char* format) const
{
    return mime_->data(compat::fromAscii(format));
}

QStringList SafeDragObject::formats() const
{
    return mime_->formats();
}

bool SafeDragObject::hasFormat(const QString& mimeType) const
{
    return mime_->hasFormat(mimeType);
}

QDrag* SafeDragObject::makeDrag()
{
    auto* drag = new QDrag(dragSource_.data());
    drag->setMimeData(this);
    return drag;
}

Qt::DropAction SafeDragObject::drag(Qt::DropActions actions, Qt::DropAction defaultAction)
{
    // Qt deletes the drag, and with it this object, once the drag is over.
    return makeDrag()->exec(actions, defaultAction);
}

QVariant SafeDragObject::retrieveData(const QString& mimeType, QMetaType type) const
{
    return (mime_->*(&MimeDataAccess::retrieveData))(mimeType, type);
}

} // namespace dnd
