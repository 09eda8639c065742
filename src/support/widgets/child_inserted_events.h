// The toolkit's posted child-inserted event type, and flushing those events.
#pragma once

#include <QEvent>

class QLayout;
class QLayoutItem;
class QObject;

// The posted event type by which the toolkit announces inserted children
// (registered once).
QEvent::Type childInsertedEventType();

void flushChildInsertedEvents(QObject* object);
void addLayoutItem(QLayout* layout, QLayoutItem* item);
