// Child-inserted events for widgets that want to hear about a new child once
// it is whole: Qt sends ChildAdded while the child is still being built, so
// the event is posted instead and delivered after the constructors have run.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

namespace compat {

// The posted event (of childInsertedEventType()). The child is guarded: it
// may go before the event is delivered.
class ChildInsertedEvent : public QEvent
{
public:
    explicit ChildInsertedEvent(QObject* child);

    // The child, or null once it is gone.
    QObject* child() const { return _child.data(); }

private:
    QPointer<QObject> _child;
};

// For a ChildAdded event sent to parent, posts the child-inserted event for
// its child to parent; returns whether it posted. Call it from event() or
// childEvent().
bool postChildInserted(QObject* parent, const QEvent* event);

// The child announced by a child-inserted event that still lives under
// receiver; null for every other event and for a child that went or moved
// to another parent before delivery.
QObject* insertedChild(const QObject* receiver, const QEvent* event);

// Posts child-inserted events for the object's new children from then on,
// for classes that cannot override event(). The filter is a child of the
// object and goes with it.
void installChildInsertedPoster(QObject* object);

} // namespace compat
