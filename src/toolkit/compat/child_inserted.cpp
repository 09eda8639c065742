/*
 * Delays news of a new child by going through the event queue. A ChildAdded event, passed in by
 * the parent's class or caught by the poster's filter, becomes a posted ChildInsertedEvent, which
 * the receiver unpacks with insertedChild. Parenthood is checked both when posting and when
 * unpacking, since the child can move or die in between.
 */
#include "toolkit/compat/child_inserted.h"

#include <QChildEvent>
#include <QCoreApplication>

#include "support/widgets/child_inserted_events.h"
#include "esl/esl_assert.h"

namespace compat {

namespace {

// Turns the object's ChildAdded events into posted child-inserted events.
class ChildInsertedPoster : public QObject
{
public:
    explicit ChildInsertedPoster(QObject* object) : QObject(object) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        postChildInserted(watched, event);
        // False lets ChildAdded continue to the object and its other filters.
        return false;
    }
};

} // namespace

ChildInsertedEvent::ChildInsertedEvent(QObject* child) : QEvent(childInsertedEventType()), _child(child) {}

bool postChildInserted(QObject* parent, const QEvent* event)
{
    if (!parent || !event || event->type() != QEvent::ChildAdded)
        return false;
    QObject* child = static_cast<const QChildEvent*>(event)->child();
    if (!child || child->parent() != parent)
        return false;
    // The event must be on the heap, because the queue takes ownership and deletes it after
    // delivery.
    QCoreApplication::postEvent(parent, new ChildInsertedEvent(child));
    return true;
}

QObject* insertedChild(const QObject* receiver, const QEvent* event)
{
    if (!event || event->type() != childInsertedEventType())
        return nullptr;
    // The cast relies on childInsertedEventType() being used for ChildInsertedEvent objects alone.
    QObject* child = static_cast<const ChildInsertedEvent*>(event)->child();
    if (!child || child->parent() != receiver)
        return nullptr;
    return child;
}

void installChildInsertedPoster(QObject* object)
{
    ESL_ASSERT(object);
    // The poster is itself a new child, but its ChildAdded is sent before the filter is in place,
    // so it does not report itself. Install it once per object: a second poster would post each
    // event again.
    object->installEventFilter(new ChildInsertedPoster(object));
}

} // namespace compat
