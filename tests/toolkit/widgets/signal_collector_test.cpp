/*
 * Checks that signals collected from several actions come out as one signal and also reach a
 * delegated slot, and that connecting a signal or slot that does not exist ends the process.
 */
#include "toolkit/widgets/signal_collector.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>

namespace {

TEST(SignalCollectorTest, FunnelsSignalsAndDelegatesThem)
{
    QAction first;
    QAction second;
    QAction target;
    SignalCollector collector(nullptr, "collector");
    collector.collect(first, SIGNAL(triggered()));
    collector.collect(second, SIGNAL(changed()));
    collector.delegateSignalTo(target, SLOT(trigger()));
    QSignalSpy collected(&collector, &SignalCollector::signal);
    QSignalSpy delegated(&target, &QAction::triggered);

    first.trigger();
    // A new text makes QAction emit changed(), which together with the two triggers gives three
    // signals.
    second.setText(QStringLiteral("changed"));
    first.trigger();

    EXPECT_EQ(collected.count(), 3);
    EXPECT_EQ(delegated.count(), 3);
    EXPECT_EQ(collector.objectName(), QStringLiteral("collector"));
}

TEST(SignalCollectorDeathTest, AnUnknownSignalOrSlotIsFatal)
{
    // Runs each death statement in a freshly started test process instead of a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QAction action;
    SignalCollector collector;

    EXPECT_DEATH(collector.collect(action, SIGNAL(noSuchSignal())), "SignalCollector::collect");
    EXPECT_DEATH(collector.delegateSignalTo(action, SLOT(noSuchSlot())), "SignalCollector::delegateSignalTo");
}

} // namespace
