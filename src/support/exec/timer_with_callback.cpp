/*
 * Keeps a list of owned commands beside a single-shot timer and runs them all, each under its own
 * guard, so one that throws does not stop those after it. The callbacks stay listed after a run,
 * and start() arms the timer for the next.
 */
#include "support/exec/timer_with_callback.h"

#include <QTimer>

#include "esl/esl_assert.h"
#include "support/exec/command_guard.h"

TimerWithCallback::TimerWithCallback() : timer_(new QTimer)
{
    timer_->setSingleShot(true);
    if (!connect(timer_, &QTimer::timeout, this, &TimerWithCallback::timeout))
        ESL_assert_failed(__FILE__, __LINE__,
                          "TimerWithCallback: connect signal \"timeout()\" to slot \"timeout()\" failed");
}

TimerWithCallback::~TimerWithCallback()
{
    for (functor::Command<void>* callback : callbacks_)
        delete callback;
    callbacks_.clear();
    // The timer was created without a parent, so nothing else deletes it.
    delete timer_;
}

void TimerWithCallback::addCallback(functor::Command<void>* callback)
{
    ESL_ASSERT(callback);
    callbacks_.push_back(callback);
}

void TimerWithCallback::removeCallback(functor::Command<void>* callback)
{
    const qsizetype at = callbacks_.indexOf(callback);
    if (at < 0)
        return;
    // Unlisted before deletion, so the list never holds a dangling pointer.
    callbacks_.removeAt(at);
    delete callback;
}

bool TimerWithCallback::start(int interval)
{
    timer_->start(interval);
    return timer_->isActive();
}

void TimerWithCallback::stop()
{
    timer_->stop();
}

bool TimerWithCallback::isActive() const
{
    return timer_->isActive();
}

int TimerWithCallback::interval() const
{
    // The interval last set, not the time left.
    return timer_->interval();
}

// The size is read again on each pass, so a callback added during the run also runs in it.
void TimerWithCallback::timeout()
{
    // By index over the live list: a callback may remove another one.
    for (qsizetype at = 0; at < callbacks_.size(); ++at)
        executeGuarded(*callbacks_.at(at), "TimerWithCallback::timeout()");
}
