// SIGINT, SIGTERM and SIGHUP delivered to the event loop: the handler only
// writes the signal's number into a pipe (nothing else is safe in a handler),
// and a socket notifier on the other end emits received() on the thread that
// made the object, where the program ends the way it ends when asked.
//
// A signal that was ignored when the object was made stays ignored, as shells
// leave it for a program started under nohup or in the background.
//
// One event often sends a signal twice: timeout signals the program and then
// its process group, and a closed terminal's SIGHUP comes from the shell and
// from the kernel. So the signals that come within sameRequestInterval of the
// first, whoever sends them, are one request to end. A signal that comes
// later does what the signals did before the object took them over: in a
// program, its default action ends it while the first one's clean end still
// waits on something. A thread of the object's puts back those earlier
// actions once the interval has passed; until then the handler itself passes
// a later signal on, should that thread be late.
//
// A program holds the signals from the first line of its main (holdForProgram)
// until its object stands, and leaves them ignored once the object ends: at
// both edges of its run a signal would otherwise meet its default action.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <chrono>
#include <csignal>
#include <iterator>
#include <memory>
#include <thread>

class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    static constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};
    // Long beside the microseconds to milliseconds between the copies of one
    // event, even on a busy machine; short beside a person's second request.
    static constexpr std::chrono::milliseconds defaultSameRequestInterval{500};

    // Installs the handlers; one object at a time. Throws std::system_error
    // when the pipe or the thread cannot be made.
    explicit TerminationSignals(QObject* parent = nullptr,
                                std::chrono::milliseconds sameRequestInterval = defaultSameRequestInterval);
    // Puts back what the signals did before; after holdForProgram, leaves the
    // ones it took over ignored.
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // For a program's main, on its first line: blocks the handled signals on
    // the calling thread, so that one that comes while the program starts
    // waits for the handling instead of taking its default action. The
    // object made on that thread unblocks them there once its handlers
    // stand, and a held signal is taken then; threads started meanwhile keep
    // them blocked, so the signals go to the threads started later. Objects
    // then leave the signals ignored when they end: the run is over, and a
    // copy of a request, or any signal, must not kill the program in its
    // last steps (the toolkit's teardown and the exit). In-process tests,
    // which make many objects, do not call it and get the earlier actions back.
    static void holdForProgram();

    // Whether one of the signals has come since the object was made, from the
    // moment its handler ran: code that holds up the event loop can still see
    // that the end was asked.
    bool anyReceived() const;

signals:
    // On the object's thread, through its event loop; once, with the first
    // signal's number.
    void received(int signalNumber);

private:
    void readPending();

    int _readEnd = -1;
    bool _emitted = false;
    std::unique_ptr<QSocketNotifier> _notifier;
    std::thread _restorer;
};
