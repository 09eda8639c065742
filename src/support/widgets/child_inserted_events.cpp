/*
 * Registers one event type on first use and delivers its pending events on request.
 */
#include "support/widgets/child_inserted_events.h"

#include <QCoreApplication>
#include <QLayout>
#include <QWidget>

QEvent::Type childInsertedEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void flushChildInsertedEvents(QObject* object)
{
    // A null receiver would flush the events of every object.
    if (object)
        QCoreApplication::sendPostedEvents(object, childInsertedEventType());
}

void addLayoutItem(QLayout* layout, QLayoutItem* item)
{
    // Pending insertions are handled before the layout receives the new item; a layout without
    // parent widget flushes nothing.
    flushChildInsertedEvents(layout->parentWidget());
    layout->addItem(item);
}
