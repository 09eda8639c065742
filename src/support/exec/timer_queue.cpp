/*
 * Feeds queued commands to a single-shot timer: append() arms it, and each tick runs one command
 * and rearms it while others wait.
 */
#include "support/exec/timer_queue.h"

#include <memory>

#include "esl/esl_assert.h"
#include "support/exec/command_guard.h"

TimerQueue::TimerQueue(int interval) : interval_(interval)
{
    timer_.setSingleShot(true);
    if (!connect(&timer_, &QTimer::timeout, this, &TimerQueue::timeSlice))
        ESL_assert_failed(__FILE__, __LINE__,
                          "TimerQueue: connect signal \"timeout()\" to slot \"timeSlice()\" failed");
}

TimerQueue::~TimerQueue()
{
    clear();
}

void TimerQueue::append(functor::Command<void>* command)
{
    ESL_ASSERT(command);
    commands_.push_back(command);
    startIfIdle();
}

void TimerQueue::clear()
{
    // Taken out first, so a destructor that reaches back finds the queue empty.
    QList<functor::Command<void>*> dropped;
    dropped.swap(commands_);
    for (functor::Command<void>* command : dropped)
        delete command;
    timer_.stop();
}

void TimerQueue::timeSlice()
{
    ESL_ASSERT(!commands_.isEmpty());
    // Taken off the queue before it runs, so the command may append to or clear the queue without
    // touching itself; it is deleted even if it throws.
    const std::unique_ptr<functor::Command<void>> command(commands_.takeFirst());
    executeGuarded(*command, "TimerQueue::timeSlice()");
    if (!commands_.isEmpty())
        startIfIdle();
}

void TimerQueue::startIfIdle()
{
    // Restarting a running timer would push the pending tick back on every append.
    if (!timer_.isActive())
        timer_.start(interval_);
}
