#include "support/app/termination_signals.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <system_error>
#include <unistd.h>

#include "esl/esl_assert.h"

namespace {

constexpr size_t signalCount = std::size(TerminationSignals::handledSignals);
constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t noSignalYet = -1;

// Set before the handlers are installed and reset after they are removed;
// the handler reads them, so they live outside the object.
volatile sig_atomic_t signalPipeWriteEnd = -1;
struct sigaction previousActions[signalCount];
bool takenOver[signalCount];
std::int64_t sameRequestNanoseconds = 0;
// When the first signal came, on the monotonic clock. Lock-free, so the
// handler may use it.
std::atomic<std::int64_t> firstSignalAt{noSignalYet};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);
// Posted by the first signal's handler (sem_post is safe in a handler) and
// by the destructor; stopping tells the two apart.
sem_t restorerWake;
std::atomic<bool> stopping{false};
// Set once by a program's main, before any thread.
bool heldForProgram = false;

sigset_t handledSet()
{
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signalNumber : TerminationSignals::handledSignals)
        sigaddset(&handled, signalNumber);
    return handled;
}

// clock_gettime is safe in a handler.
std::int64_t monotonicNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * nanosecondsPerSecond + now.tv_nsec;
}

void putBackPreviousActions()
{
    for (size_t i = 0; i < signalCount; ++i)
    {
        if (takenOver[i])
            ::sigaction(TerminationSignals::handledSignals[i], &previousActions[i], nullptr);
    }
}

// Replaces the handler in one step: a signal meets either it or nothing.
void ignoreTakenOverSignals()
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (size_t i = 0; i < signalCount; ++i)
    {
        if (takenOver[i])
            ::sigaction(TerminationSignals::handledSignals[i], &ignore, nullptr);
    }
}

extern "C" void onTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    const std::int64_t now = monotonicNanoseconds();
    std::int64_t first = noSignalYet;
    if (firstSignalAt.compare_exchange_strong(first, now))
    {
        ::sem_post(&restorerWake);
    }
    else if (now - first >= sameRequestNanoseconds)
    {
        // A later request, come before the restorer put back the earlier
        // actions: it is blocked while this handler runs, so raised again it
        // takes the earlier action as this handler returns.
        putBackPreviousActions();
        ::raise(signalNumber);
        errno = savedErrno;
        return;
    }
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a request to end: one more byte adds nothing.
    const ssize_t written = ::write(signalPipeWriteEnd, &number, 1);
    static_cast<void>(written);
    errno = savedErrno;
}

bool isIgnored(const struct sigaction& action)
{
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// Waits for the first signal, then until the interval after it has passed,
// and puts back the earlier actions; ends early when the object goes.
void restoreAfterTheInterval()
{
    // The handled signals go to the program's other threads.
    const sigset_t handled = handledSet();
    ::pthread_sigmask(SIG_BLOCK, &handled, nullptr);

    while (::sem_wait(&restorerWake) != 0)
    {}
    if (stopping)
        return;
    const std::int64_t until = firstSignalAt + sameRequestNanoseconds;
    const timespec deadline{static_cast<time_t>(until / nanosecondsPerSecond),
                            static_cast<long>(until % nanosecondsPerSecond)};
    for (;;)
    {
        if (::sem_clockwait(&restorerWake, CLOCK_MONOTONIC, &deadline) == 0)
        {
            // Only the destructor posts once the first signal has.
            if (stopping)
                return;
        }
        else if (errno == ETIMEDOUT)
        {
            break;
        }
    }
    putBackPreviousActions();
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent, std::chrono::milliseconds sameRequestInterval) : QObject(parent)
{
    ESL_ASSERT(signalPipeWriteEnd == -1 && "TerminationSignals: one object at a time");
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "TerminationSignals: pipe2");
    _readEnd = ends[0];
    firstSignalAt = noSignalYet;
    sameRequestNanoseconds = std::chrono::nanoseconds(sameRequestInterval).count();
    stopping = false;
    ::sem_init(&restorerWake, 0, 0);
    try
    {
        _restorer = std::thread(restoreAfterTheInterval);
    }
    catch (...)
    {
        ::sem_destroy(&restorerWake);
        ::close(ends[0]);
        ::close(ends[1]);
        throw;
    }
    signalPipeWriteEnd = ends[1];
    _notifier = std::make_unique<QSocketNotifier>(_readEnd, QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    // One handler at a time on a thread: a second signal waits for the first's.
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : handledSignals)
        sigaddset(&action.sa_mask, signalNumber);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < signalCount; ++i)
    {
        ::sigaction(handledSignals[i], nullptr, &previousActions[i]);
        takenOver[i] = !isIgnored(previousActions[i]);
    }
    for (size_t i = 0; i < signalCount; ++i)
    {
        if (takenOver[i])
            ::sigaction(handledSignals[i], &action, nullptr);
    }
    if (heldForProgram)
    {
        // A signal held since the program's start is taken here, before this
        // returns.
        const sigset_t handled = handledSet();
        ::pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
    }
}

void TerminationSignals::holdForProgram()
{
    heldForProgram = true;
    const sigset_t handled = handledSet();
    ::pthread_sigmask(SIG_BLOCK, &handled, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // The restorer goes first: once the interval has passed it may be putting
    // back the earlier actions, and what is set here must come after that.
    // Until then the handler stands and the pipe is open.
    stopping = true;
    ::sem_post(&restorerWake);
    _restorer.join();
    ::sem_destroy(&restorerWake);
    // No handler starts after this.
    if (heldForProgram)
        ignoreTakenOverSignals();
    else
        putBackPreviousActions();
    _notifier.reset();
    const int writeEnd = signalPipeWriteEnd;
    signalPipeWriteEnd = -1;
    ::close(writeEnd);
    ::close(_readEnd);
}

bool TerminationSignals::anyReceived() const
{
    return firstSignalAt != noSignalYet;
}

void TerminationSignals::readPending()
{
    unsigned char numbers[16];
    ssize_t count = 0;
    int first = 0;
    while ((count = ::read(_readEnd, numbers, sizeof numbers)) > 0)
    {
        if (first == 0)
            first = numbers[0];
    }
    // The copies of one request may reach the pipe one pass apart.
    if (first != 0 && !_emitted)
    {
        _emitted = true;
        emit received(first);
    }
}
