// SIGINT, SIGTERM and SIGHUP reach the event loop as received(), not the
// handler's caller; a signal ignored beforehand stays ignored; after the first
// signal, and after the object, each does again what it did before.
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

std::vector<int> receivedThroughTheEventLoop(TerminationSignals& termination)
{
    std::vector<int> received;
    const QMetaObject::Connection connection =
        QObject::connect(&termination, &TerminationSignals::received, [&](int number) { received.push_back(number); });
    for (int pass = 0; pass < kMaxPasses && received.empty(); ++pass)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Whatever else is pending arrives in the same pass.
    QCoreApplication::processEvents();
    QObject::disconnect(connection);
    return received;
}

sighandler_t handlerOf(int signalNumber)
{
    struct sigaction action;
    ::sigaction(signalNumber, nullptr, &action);
    return action.sa_handler;
}

volatile sig_atomic_t counted[NSIG];

void countSignal(int signalNumber)
{
    counted[signalNumber] = counted[signalNumber] + 1;
}

// Sets each handled signal's handling for the test and puts back what was
// there before.
class EarlierHandling
{
public:
    explicit EarlierHandling(sighandler_t handler)
    {
        struct sigaction action = {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(TerminationSignals::handledSignals); ++i)
            ::sigaction(TerminationSignals::handledSignals[i], &action, &_saved[i]);
        for (volatile sig_atomic_t& count : counted)
            count = 0;
    }
    ~EarlierHandling()
    {
        for (size_t i = 0; i < std::size(TerminationSignals::handledSignals); ++i)
            ::sigaction(TerminationSignals::handledSignals[i], &_saved[i], nullptr);
    }

private:
    struct sigaction _saved[std::size(TerminationSignals::handledSignals)];
};

TEST(TerminationSignals, EachSignalArrivesThroughTheEventLoop)
{
    for (const int signalNumber : TerminationSignals::handledSignals)
    {
        SCOPED_TRACE(signalNumber);
        const EarlierHandling earlier(countSignal);
        TerminationSignals termination;
        std::vector<int> received;
        QObject::connect(&termination, &TerminationSignals::received, [&](int number) { received.push_back(number); });
        EXPECT_FALSE(termination.anyReceived());
        ASSERT_EQ(::raise(signalNumber), 0);
        EXPECT_TRUE(received.empty()) << "nothing is emitted from the handler";
        EXPECT_TRUE(termination.anyReceived()) << "seen before the event loop runs";
        EXPECT_EQ(receivedThroughTheEventLoop(termination), std::vector<int>{signalNumber});
        EXPECT_EQ(counted[signalNumber], 0);
    }
}

// Under nohup, or in the background of a shell without job control, the
// signal stays ignored; the others are taken over all the same.
TEST(TerminationSignals, ASignalIgnoredBeforehandStaysIgnored)
{
    for (const int ignored : TerminationSignals::handledSignals)
    {
        SCOPED_TRACE(ignored);
        const EarlierHandling earlier(countSignal);
        ::signal(ignored, SIG_IGN);
        {
            TerminationSignals termination;
            for (const int signalNumber : TerminationSignals::handledSignals)
            {
                if (signalNumber == ignored)
                    EXPECT_EQ(handlerOf(signalNumber), SIG_IGN);
                else
                    EXPECT_NE(handlerOf(signalNumber), countSignal) << "taken over: " << signalNumber;
            }
            ASSERT_EQ(::raise(ignored), 0);
            EXPECT_FALSE(termination.anyReceived());
            QCoreApplication::processEvents();
            EXPECT_EQ(handlerOf(ignored), SIG_IGN);
        }
        EXPECT_EQ(handlerOf(ignored), SIG_IGN);
    }
}

struct SignalPair
{
    int first;
    int second;
};

// The first signal asks for the end; the second, of the same kind or not,
// does what it did before (in a program: ends it at once) and adds nothing.
TEST(TerminationSignals, AfterTheFirstSignalEachDoesWhatItDidBefore)
{
    const SignalPair pairs[] = {{SIGTERM, SIGTERM}, {SIGINT, SIGINT}, {SIGHUP, SIGTERM}, {SIGTERM, SIGINT}};
    for (const SignalPair& pair : pairs)
    {
        SCOPED_TRACE(testing::Message() << pair.first << " then " << pair.second);
        const EarlierHandling earlier(countSignal);
        TerminationSignals termination;
        ASSERT_EQ(::raise(pair.first), 0);
        for (const int signalNumber : TerminationSignals::handledSignals)
            EXPECT_EQ(handlerOf(signalNumber), countSignal) << signalNumber;
        ASSERT_EQ(::raise(pair.second), 0);
        EXPECT_EQ(counted[pair.second], 1);
        EXPECT_EQ(counted[pair.first], pair.first == pair.second ? 1 : 0) << "the first went to the handler";
        EXPECT_EQ(receivedThroughTheEventLoop(termination), std::vector<int>{pair.first});
    }
}

TEST(TerminationSignals, TheEarlierHandlingComesBackAfterwards)
{
    const EarlierHandling earlier(countSignal);
    {
        TerminationSignals termination;
        for (const int signalNumber : TerminationSignals::handledSignals)
            EXPECT_NE(handlerOf(signalNumber), countSignal) << signalNumber;
    }
    for (const int signalNumber : TerminationSignals::handledSignals)
        EXPECT_EQ(handlerOf(signalNumber), countSignal) << signalNumber;
}

} // namespace
