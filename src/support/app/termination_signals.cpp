#include "support/app/termination_signals.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "esl/esl_assert.h"

namespace {

// Set before the handlers are installed and reset after they are removed.
volatile sig_atomic_t signalPipeWriteEnd = -1;

extern "C" void writeSignalNumber(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a request to end: one more byte adds nothing.
    const ssize_t written = ::write(signalPipeWriteEnd, &number, 1);
    static_cast<void>(written);
    errno = savedErrno;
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
    _notifier = std::make_unique<QSocketNotifier>(_readEnd, QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    struct sigaction action = {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(handledSignals); ++i)
        ::sigaction(handledSignals[i], &action, &_previous[i]);
}

TerminationSignals::~TerminationSignals()
{
    for (size_t i = 0; i < std::size(handledSignals); ++i)
        ::sigaction(handledSignals[i], &_previous[i], nullptr);
    _notifier.reset();
    const int writeEnd = signalPipeWriteEnd;
    signalPipeWriteEnd = -1;
    ::close(writeEnd);
    ::close(_readEnd);
}

void TerminationSignals::readPending()
{
    unsigned char numbers[16];
    ssize_t count = 0;
    int last = 0;
    while ((count = ::read(_readEnd, numbers, sizeof numbers)) > 0)
        last = numbers[count - 1];
    if (last == 0)
        return;
    _anyReceived = true;
    emit received(last);
}
