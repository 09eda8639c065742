// SIGINT, SIGTERM and SIGHUP reach the event loop as received(), not the
// handler's caller; a signal ignored beforehand stays ignored; the signals
// within the interval after the first are one request; after the interval,
// and after the object, each does again what it did before; in a program,
// its own handling stands wherever no object does and ends it at once.
#include "support/app/termination_signals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <csignal>
#include <functional>
#include <pthread.h>
#include <gtest/gtest.h>
#include <vector>

#include "common/wait_until.h"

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

const SignalPair signalPairs[] = {{SIGTERM, SIGTERM}, {SIGINT, SIGINT}, {SIGHUP, SIGTERM}, {SIGTERM, SIGINT}};

bool allHandledBy(sighandler_t handler)
{
    for (const int signalNumber : TerminationSignals::handledSignals)
    {
        if (handlerOf(signalNumber) != handler)
            return false;
    }
    return true;
}

// timeout's two copies, a closed terminal's two senders: within the interval
// every signal, of the same kind or not, joins the first one's request and
// is taken once.
TEST(TerminationSignals, TheSignalsWithinTheIntervalAreOneRequest)
{
    for (const SignalPair& pair : signalPairs)
    {
        SCOPED_TRACE(testing::Message() << pair.first << " then " << pair.second);
        const EarlierHandling earlier(countSignal);
        TerminationSignals termination(nullptr, std::chrono::hours(1));
        ASSERT_EQ(::raise(pair.first), 0);
        EXPECT_EQ(receivedThroughTheEventLoop(termination), std::vector<int>{pair.first});
        ASSERT_EQ(::raise(pair.second), 0);
        ASSERT_EQ(::raise(pair.first), 0);
        for (const int signalNumber : TerminationSignals::handledSignals)
        {
            EXPECT_NE(handlerOf(signalNumber), countSignal) << signalNumber;
            EXPECT_EQ(counted[signalNumber], 0) << signalNumber;
        }
        // The pipe holds the later copies' bytes by now: one pass reads them.
        std::vector<int> later;
        QObject::connect(&termination, &TerminationSignals::received, [&](int number) { later.push_back(number); });
        QCoreApplication::processEvents();
        EXPECT_EQ(later, std::vector<int>{}) << "one request, told once";
    }
}

// A signal after the interval, of the same kind or not, does what it did
// before (in a program: ends it at once) and adds nothing: at once when it
// comes as the interval ends, before the earlier handling is back.
TEST(TerminationSignals, ASignalAfterTheIntervalDoesWhatItDidBefore)
{
    for (const SignalPair& pair : signalPairs)
    {
        SCOPED_TRACE(testing::Message() << pair.first << " then " << pair.second);
        const EarlierHandling earlier(countSignal);
        TerminationSignals termination(nullptr, std::chrono::milliseconds(0));
        ASSERT_EQ(::raise(pair.first), 0);
        ASSERT_EQ(::raise(pair.second), 0);
        EXPECT_EQ(counted[pair.second], 1);
        EXPECT_EQ(counted[pair.first], pair.first == pair.second ? 1 : 0) << "the first went to the handler";
        EXPECT_TRUE(waitUntil([] { return allHandledBy(countSignal); }));
        ASSERT_EQ(::raise(pair.first), 0);
        EXPECT_EQ(counted[pair.first], pair.first == pair.second ? 2 : 1);
        EXPECT_EQ(receivedThroughTheEventLoop(termination), std::vector<int>{pair.first});
    }
}

// Nothing else needs to happen: the earlier handling comes back once the
// interval after the first signal has passed, not before.
TEST(TerminationSignals, TheEarlierHandlingComesBackWhenTheIntervalHasPassed)
{
    constexpr std::chrono::milliseconds interval(50);
    const EarlierHandling earlier(countSignal);
    TerminationSignals termination(nullptr, interval);
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(waitUntil([] { return allHandledBy(countSignal); }));
    EXPECT_GE(std::chrono::steady_clock::now() - before, interval);
    EXPECT_EQ(counted[SIGTERM], 0);
    EXPECT_EQ(receivedThroughTheEventLoop(termination), std::vector<int>{SIGTERM});
}

// Also while the interval after a signal runs: the object does not wait
// for its end.
TEST(TerminationSignals, TheEarlierHandlingComesBackAfterwards)
{
    for (const bool signalled : {false, true})
    {
        SCOPED_TRACE(signalled ? "within the interval" : "no signal");
        const EarlierHandling earlier(countSignal);
        {
            TerminationSignals termination(nullptr, std::chrono::hours(1));
            for (const int signalNumber : TerminationSignals::handledSignals)
                EXPECT_NE(handlerOf(signalNumber), countSignal) << signalNumber;
            if (signalled)
                ASSERT_EQ(::raise(SIGHUP), 0);
        }
        for (const int signalNumber : TerminationSignals::handledSignals)
            EXPECT_EQ(handlerOf(signalNumber), countSignal) << signalNumber;
    }
}

// What a program's run does with its signals, in a process of its own; the
// handled signals start at their default actions, whatever the test program
// was started with.
struct ProgramRun
{
    const char* name;
    void (*run)();
    std::function<bool(int)> ends;
};

void defaultActions()
{
    for (const int signalNumber : TerminationSignals::handledSignals)
        ::signal(signalNumber, SIG_DFL);
}

// A program's own handling stands from its main's first line wherever no
// object does, and waits for nothing: before the object (while it loads,
// also with the signals left blocked by its starter) a signal ends it at once
// with 0; after the object with the status set, but for a copy of the
// request the object took, which is dropped; a signal ignored at the start
// stays ignored. While the object stands, a later signal takes the default
// action, as it did before the program's handling.
TEST(TerminationSignalsDeathTest, AProgramsOwnHandlingEndsItAtOnceWhereNoObjectStands)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ProgramRun runs[] = {
        {"before the object, held by the starter",
         [] {
             sigset_t term;
             sigemptyset(&term);
             sigaddset(&term, SIGTERM);
             ::pthread_sigmask(SIG_BLOCK, &term, nullptr);
             ::raise(SIGTERM);
             TerminationSignals::handleForProgram();
             ::_exit(9);
         },
         testing::ExitedWithCode(0)},
        {"after the object, a later signal",
         [] {
             TerminationSignals::handleForProgram();
             {
                 TerminationSignals termination(nullptr, std::chrono::milliseconds(0));
                 ::raise(SIGTERM);
                 TerminationSignals::setProgramStatus(3);
             }
             ::raise(SIGINT);
             ::_exit(9);
         },
         testing::ExitedWithCode(3)},
        {"after the object, copies within the interval",
         [] {
             TerminationSignals::handleForProgram();
             TerminationSignals::setProgramStatus(3);
             {
                 TerminationSignals termination(nullptr, std::chrono::hours(1));
                 ::raise(SIGTERM);
             }
             ::raise(SIGHUP);
             ::raise(SIGTERM);
             ::_exit(5);
         },
         testing::ExitedWithCode(5)},
        {"after the object, no signal within it",
         [] {
             TerminationSignals::handleForProgram();
             {
                 TerminationSignals termination(nullptr, std::chrono::hours(1));
             }
             TerminationSignals::setProgramStatus(1);
             ::raise(SIGHUP);
             ::_exit(9);
         },
         testing::ExitedWithCode(1)},
        {"ignored at the start",
         [] {
             ::signal(SIGHUP, SIG_IGN);
             TerminationSignals::handleForProgram();
             ::raise(SIGHUP);
             {
                 TerminationSignals termination(nullptr, std::chrono::hours(1));
             }
             ::raise(SIGHUP);
             ::_exit(handlerOf(SIGHUP) == SIG_IGN ? 5 : 9);
         },
         testing::ExitedWithCode(5)},
        {"while the object stands, a later signal",
         [] {
             TerminationSignals::handleForProgram();
             TerminationSignals termination(nullptr, std::chrono::milliseconds(0));
             ::raise(SIGTERM);
             waitUntil([] { return allHandledBy(SIG_DFL); });
             ::raise(SIGINT);
             ::_exit(9);
         },
         testing::KilledBySignal(SIGINT)},
    };
    for (const ProgramRun& run : runs)
    {
        SCOPED_TRACE(run.name);
        EXPECT_EXIT(
            {
                defaultActions();
                run.run();
            },
            run.ends, "");
    }
}

} // namespace
