// Runs queued commands one per timer tick, first in first out, so that long
// work is cut into slices with other events in between.
#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

#include "support/exec/functor.h"

class TimerQueue : public QObject
{
    Q_OBJECT

public:
    explicit TimerQueue(int interval);
    ~TimerQueue() override;

    // Takes ownership of the command, which must not be null, and starts the
    // timer when it is idle.
    void append(functor::Command<void>* command);
    // Deletes every queued command unrun and stops the timer.
    void clear();

    bool isEmpty() const { return commands_.isEmpty(); }
    bool isActive() const { return timer_.isActive(); }

public slots:
    // Runs and deletes the first command; the queue must not be empty.
    void timeSlice();

private:
    void startIfIdle();

    QList<functor::Command<void>*> commands_;
    QTimer timer_;
    int interval_;
};
