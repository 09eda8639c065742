/*
 * Arms a single-shot timer and runs the owned command under the guard when it fires. The command
 * is not consumed, so start() can be called again for another run.
 */
#include "support/exec/timer_executer.h"

#include "esl/esl_assert.h"
#include "support/exec/command_guard.h"

TimerExecuter::TimerExecuter(int interval, functor::Command<void>* command) : interval_(interval), command_(command)
{
    ESL_ASSERT(!!command_);
    if (!connect(&timer_, &QTimer::timeout, this, &TimerExecuter::timeout))
        ESL_assert_failed(__FILE__, __LINE__,
                          "TimerExecuter: connect signal \"timeout()\" to slot \"timeout()\" failed");
}

void TimerExecuter::start()
{
    timer_.setSingleShot(true);
    timer_.start(interval_);
}

void TimerExecuter::timeout()
{
    executeGuarded(*command_, "TimerExecuter::timeout()");
}
