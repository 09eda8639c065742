// A single-shot timer that runs a list of owned commands when it fires.
#pragma once

#include <QList>
#include <QObject>

#include "support/exec/functor.h"

class QTimer;

class TimerWithCallback : public QObject
{
    Q_OBJECT

public:
    TimerWithCallback();
    ~TimerWithCallback() override;

    // Takes ownership of the command, which must not be null.
    void addCallback(functor::Command<void>* callback);
    // Deletes the command if the list holds it; any other pointer changes nothing.
    void removeCallback(functor::Command<void>* callback);

    // True when the timer started.
    bool start(int interval);
    void stop();
    bool isActive() const;
    int interval() const;

public slots:
    // Runs every callback in the order added.
    void timeout();

private:
    QTimer* timer_;
    QList<functor::Command<void>*> callbacks_;
};
