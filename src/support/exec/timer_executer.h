// Runs one command an interval after the last start; the command stays and
// runs again on every later start.
#pragma once

#include <memory>

#include <QObject>
#include <QTimer>

#include "support/exec/functor.h"

class TimerExecuter : public QObject
{
    Q_OBJECT

public:
    // Takes ownership of the command, which must not be null.
    TimerExecuter(int interval, functor::Command<void>* command);

    // A start while the timer runs counts the interval from zero again.
    void start();
    bool isActive() const { return timer_.isActive(); }

public slots:
    void timeout();

private:
    int interval_;
    // Declared before the timer, so the timer goes first.
    std::unique_ptr<functor::Command<void>> command_;
    QTimer timer_;
};
