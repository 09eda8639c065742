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
// A program hands the signals to a handling of its own on the first line of
// its main (handleForProgram), which stands whenever no object does: before
// the object, while the program loads, and after it, in its last steps. It
// waits for nothing, so no phase of the run can hold a signal up: it ends the
// program at once with the run's status (setProgramStatus), except for a
// copy of the request the object took, which it drops.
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
    // Puts back what the signals did before: in a program, its own handling.
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // For a program's main, on its first line: from here to the exit, a
    // handled signal that meets no object ends the program at once with
    // _exit and the status last set (0 until then), whatever the program
    // waits on; one that comes within the interval after the first signal an
    // object took is a copy of that request and is dropped. Signals ignored
    // at the start stay ignored, and the handled ones are unblocked, should
    // the starter have left them blocked. An object made afterwards takes over
    // from it, gives the default actions back for later signals while it
    // stands, and gives this handling back when it ends. In-process tests,
    // which make many objects, do not call it and get the earlier actions back.
    static void handleForProgram();
    // The status a signal ends the program with while no object stands:
    // what the run has come to, before its object ends. Safe from any thread.
    static void setProgramStatus(int status);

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

    bool _emitted = false;
    std::unique_ptr<QSocketNotifier> _notifier;
    std::thread _restorer;
};
