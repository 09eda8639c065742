/*
 * Checks that flushing delivers a posted child-inserted event to its receiver before the call
 * returns, without an event loop running.
 */
#include "support/widgets/child_inserted_events.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

namespace {

TEST(CompToolsTest, FlushDeliversPostedChildInsertedEventsAtOnce)
{
    class Counter : public QObject
    {
    public:
        int received = 0;
        bool event(QEvent* event) override
        {
            if (event->type() == childInsertedEventType())
                ++received;
            return QObject::event(event);
        }
    } counter;
    // The event queue takes ownership of the posted event, so the test does not delete it.
    QCoreApplication::postEvent(&counter, new QEvent(childInsertedEventType()));
    EXPECT_EQ(0, counter.received);
    flushChildInsertedEvents(&counter);
    EXPECT_EQ(1, counter.received);
    // A null receiver must be accepted.
    flushChildInsertedEvents(nullptr);
}

} // namespace
