// SIGINT, SIGTERM and SIGHUP delivered to the event loop: the handler only
// writes the signal's number into a pipe (nothing else is safe in a handler),
// and a socket notifier on the other end emits received() on the thread that
// made the object, where the program ends the way it ends when asked.
//
// A signal that was ignored when the object was made stays ignored, as shells
// leave it for a program started under nohup or in the background. The first
// signal received puts back what the signals did before, so that a second one
// acts at once: in a program, its default action ends it while the first
// one's clean end still waits on something.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <csignal>
#include <iterator>
#include <memory>

class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    static constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};

    // Installs the handlers; one object at a time. Throws std::system_error
    // when the pipe cannot be made.
    explicit TerminationSignals(QObject* parent = nullptr);
    // Puts back what the signals did before.
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether one of the signals has come since the object was made, from the
    // moment its handler ran: code that holds up the event loop can still see
    // that the end was asked.
    bool anyReceived() const;

signals:
    // On the object's thread, through its event loop.
    void received(int signalNumber);

private:
    void readPending();

    int _readEnd = -1;
    std::unique_ptr<QSocketNotifier> _notifier;
};
