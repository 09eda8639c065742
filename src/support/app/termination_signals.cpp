#include "support/app/termination_signals.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "esl/esl_assert.h"

namespace {

constexpr size_t signalCount = std::size(TerminationSignals::handledSignals);

// Set before the handlers are installed and reset after they are removed;
// the handler reads them, so they live outside the object.
volatile sig_atomic_t signalPipeWriteEnd = -1;
struct sigaction previousActions[signalCount];
bool takenOver[signalCount];
// Lock-free, so the handler may use it.
std::atomic<bool> endAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void putBackPreviousActions()
{
    for (size_t i = 0; i < signalCount; ++i)
    {
        if (takenOver[i])
            ::sigaction(TerminationSignals::handledSignals[i], &previousActions[i], nullptr);
    }
}

extern "C" void writeSignalNumber(int signalNumber)
{
    const int savedErrno = errno;
    // sigaction is safe in a handler: from here on the next signal does what
    // it did before the program took it over.
    if (!endAsked.exchange(true))
        putBackPreviousActions();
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

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    ESL_ASSERT(signalPipeWriteEnd == -1 && "TerminationSignals: one object at a time");
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "TerminationSignals: pipe2");
    _readEnd = ends[0];
    signalPipeWriteEnd = ends[1];
    endAsked = false;
    _notifier = std::make_unique<QSocketNotifier>(_readEnd, QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    struct sigaction action = {};
    action.sa_handler = writeSignalNumber;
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
}

TerminationSignals::~TerminationSignals()
{
    putBackPreviousActions();
    _notifier.reset();
    const int writeEnd = signalPipeWriteEnd;
    signalPipeWriteEnd = -1;
    ::close(writeEnd);
    ::close(_readEnd);
}

bool TerminationSignals::anyReceived() const
{
    return endAsked;
}

void TerminationSignals::readPending()
{
    unsigned char numbers[16];
    ssize_t count = 0;
    int last = 0;
    while ((count = ::read(_readEnd, numbers, sizeof numbers)) > 0)
        last = numbers[count - 1];
    if (last != 0)
        emit received(last);
}
