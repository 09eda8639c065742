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

// The handlers read these, so they live outside the object. The pipe and
// the semaphore are made once and live as long as the process: a handler
// that began on another thread as an object ended may still use them.
int signalPipeReadEnd = -1;
int signalPipeWriteEnd = -1;
sem_t restorerWake;
bool objectExists = false;
struct sigaction previousActions[signalCount];
// What a later signal meets while the object stands: the earlier action, or
// the default one where that was the program's own handling.
struct sigaction laterActions[signalCount];
bool takenOver[signalCount];
std::atomic<std::int64_t> sameRequestNanoseconds{0};
// When the first signal came, on the monotonic clock; kept once the object
// has ended, for the program's handling to know a copy. Lock-free, so the
// handlers may use it.
std::atomic<std::int64_t> firstSignalAt{noSignalYet};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);
std::atomic<bool> stopping{false};
std::atomic<int> programStatus{0};
static_assert(std::atomic<int>::is_always_lock_free);

sigset_t handledSet()
{
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signalNumber : TerminationSignals::handledSignals)
        sigaddset(&handled, signalNumber);
    return handled;
}

// One handler at a time on a thread: a second signal waits for the first's.
struct sigaction handlerAction(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_mask = handledSet();
    action.sa_flags = SA_RESTART;
    return action;
}

// clock_gettime is safe in a handler.
std::int64_t monotonicNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * nanosecondsPerSecond + now.tv_nsec;
}

void putBack(const struct sigaction (&actions)[signalCount])
{
    for (size_t i = 0; i < signalCount; ++i)
    {
        if (takenOver[i])
            ::sigaction(TerminationSignals::handledSignals[i], &actions[i], nullptr);
    }
}

// The program's handling, whenever no object stands: it waits on nothing
// and leaves nothing to a later step.
extern "C" void onProgramSignal(int)
{
    const int savedErrno = errno;
    const std::int64_t first = firstSignalAt;
    if (first != noSignalYet && monotonicNanoseconds() - first < sameRequestNanoseconds)
    {
        // A copy of the request the run is ending on.
        errno = savedErrno;
        return;
    }
    ::_exit(programStatus);
}

bool isProgramHandling(const struct sigaction& action)
{
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == onProgramSignal;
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
        putBack(laterActions);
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
    putBack(laterActions);
}

// What an earlier object left: a byte its last signal wrote, a wake its
// restorer did not take.
void drainLeftovers()
{
    unsigned char bytes[16];
    while (::read(signalPipeReadEnd, bytes, sizeof bytes) > 0)
    {}
    while (::sem_trywait(&restorerWake) == 0)
    {}
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent, std::chrono::milliseconds sameRequestInterval) : QObject(parent)
{
    ESL_ASSERT(!objectExists && "TerminationSignals: one object at a time");
    if (signalPipeReadEnd < 0)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::system_error(errno, std::generic_category(), "TerminationSignals: pipe2");
        ::sem_init(&restorerWake, 0, 0);
        signalPipeReadEnd = ends[0];
        signalPipeWriteEnd = ends[1];
    }
    drainLeftovers();
    firstSignalAt = noSignalYet;
    sameRequestNanoseconds = std::chrono::nanoseconds(sameRequestInterval).count();
    stopping = false;
    _restorer = std::thread(restoreAfterTheInterval);
    objectExists = true;
    _notifier = std::make_unique<QSocketNotifier>(signalPipeReadEnd, QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    const struct sigaction action = handlerAction(onTerminationSignal);
    for (size_t i = 0; i < signalCount; ++i)
    {
        ::sigaction(handledSignals[i], nullptr, &previousActions[i]);
        takenOver[i] = !isIgnored(previousActions[i]);
        laterActions[i] = previousActions[i];
        if (isProgramHandling(previousActions[i]))
        {
            laterActions[i].sa_handler = SIG_DFL;
            laterActions[i].sa_flags = 0;
        }
    }
    // Each in one step: a signal meets the program's handling or this one.
    for (size_t i = 0; i < signalCount; ++i)
    {
        if (takenOver[i])
            ::sigaction(handledSignals[i], &action, nullptr);
    }
}

void TerminationSignals::handleForProgram()
{
    const struct sigaction action = handlerAction(onProgramSignal);
    for (const int signalNumber : handledSignals)
    {
        struct sigaction current = {};
        ::sigaction(signalNumber, nullptr, &current);
        if (!isIgnored(current))
            ::sigaction(signalNumber, &action, nullptr);
    }
    const sigset_t handled = handledSet();
    ::pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
}

void TerminationSignals::setProgramStatus(int status)
{
    programStatus = status;
}

TerminationSignals::~TerminationSignals()
{
    // The restorer goes first: once the interval has passed it may be putting
    // back the later actions, and what is set here must come after that.
    stopping = true;
    ::sem_post(&restorerWake);
    _restorer.join();
    // Each in one step; the first signal's time stays, for the program's
    // handling to know a copy.
    putBack(previousActions);
    _notifier.reset();
    objectExists = false;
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
    while ((count = ::read(signalPipeReadEnd, numbers, sizeof numbers)) > 0)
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
