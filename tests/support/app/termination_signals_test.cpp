// SIGINT, SIGTERM and SIGHUP reach the event loop as received(), not the
// handler's caller; the earlier handling comes back afterwards.
#include "support/app/termination_signals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <csignal>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The byte is in the pipe before the first pass: one pass with the notifier
// firing is enough, the rest is a safety bound.
constexpr int kMaxPasses = 100;

TEST(TerminationSignals, EachSignalArrivesThroughTheEventLoop)
{
    for (const int signalNumber : TerminationSignals::handledSignals)
    {
        SCOPED_TRACE(signalNumber);
        TerminationSignals termination;
        std::vector<int> received;
        QObject::connect(&termination, &TerminationSignals::received, [&](int number) { received.push_back(number); });
        ASSERT_EQ(::raise(signalNumber), 0);
        EXPECT_TRUE(received.empty()) << "nothing is emitted from the handler";
        EXPECT_FALSE(termination.anyReceived());
        for (int pass = 0; pass < kMaxPasses && received.empty(); ++pass)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_EQ(received, std::vector<int>{signalNumber});
        EXPECT_TRUE(termination.anyReceived());
    }
}

void countSignal(int)
{
    static volatile sig_atomic_t count = 0;
    count = count + 1;
}

TEST(TerminationSignals, TheEarlierHandlingComesBackAfterwards)
{
    struct sigaction mine = {};
    mine.sa_handler = countSignal;
    sigemptyset(&mine.sa_mask);
    struct sigaction before;
    ASSERT_EQ(::sigaction(SIGHUP, &mine, &before), 0);
    {
        TerminationSignals termination;
        struct sigaction during;
        ::sigaction(SIGHUP, nullptr, &during);
        EXPECT_NE(during.sa_handler, countSignal);
    }
    struct sigaction after;
    ::sigaction(SIGHUP, &before, &after);
    EXPECT_EQ(after.sa_handler, countSignal);
}

} // namespace
