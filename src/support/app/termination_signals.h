// SIGINT, SIGTERM and SIGHUP delivered to the event loop: the handler only
// writes the signal's number into a pipe (nothing else is safe in a handler),
// and a socket notifier on the other end emits received() on the thread that
// made the object, where the program ends the way it ends when asked.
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

    // Whether one of the signals has reached the event loop.
    bool anyReceived() const { return _anyReceived; }

signals:
    void received(int signalNumber);

private:
    void readPending();

    int _readEnd = -1;
    std::unique_ptr<QSocketNotifier> _notifier;
    struct sigaction _previous[std::size(handledSignals)];
    bool _anyReceived = false;
};
