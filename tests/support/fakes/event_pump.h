// Runs the event loop until a condition holds, so tests follow zero-delay
// timers and posted events without waiting on the clock. The bound only
// keeps a broken test from hanging.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

constexpr int kPumpLimitMs = 10000;

template <class Condition>
bool pumpUntil(Condition condition)
{
    QElapsedTimer started;
    started.start();
    while (!condition())
    {
        if (started.elapsed() > kPumpLimitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A few passes of the loop, for checking that nothing more happens.
inline void pumpSomePasses()
{
    for (int pass = 0; pass < 20; ++pass)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}
