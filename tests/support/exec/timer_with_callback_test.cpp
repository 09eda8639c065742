/*
 * Checks a timer that owns a list of callbacks and runs them in the order added at a timeout. The
 * callbacks survive the run and are deleted with the timer, or earlier by removeCallback().
 */
#include "support/exec/timer_with_callback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/captured_log.h"
#include "fakes/event_pump.h"
#include "fakes/recording_command.h"

namespace {

using Log = std::vector<std::string>;

TEST(TimerWithCallbackTest, RunsCallbacksInOrderPastAThrowingOne)
{
    const Captured_Log captured({{"executers", 0}});
    Log log;
    {
        TimerWithCallback timer;
        // Throws when run; the failure is logged and the second callback still gets its turn.
        timer.addCallback(new RecordingCommand(&log, "first", true));
        timer.addCallback(new RecordingCommand(&log, "second"));
        EXPECT_TRUE(timer.start(0));
        ASSERT_TRUE(pumpUntil([&] { return !timer.isActive(); }));
        EXPECT_EQ(log, (Log{"run first", "run second"}));
        // Separates the runs from the deletions that follow at the end of the scope.
        log.clear();
    }
    EXPECT_EQ(log, (Log{"delete first", "delete second"}));
    EXPECT_EQ(occurrences(captured.text(), "TimerWithCallback::timeout() -- command failed: failed first"), 1u);
}

TEST(TimerWithCallbackTest, RemovingDeletesOnlyAListedCallback)
{
    Log log;
    TimerWithCallback timer;
    auto* listed = new RecordingCommand(&log, "listed");
    // Lives on the stack, so deleting it would be an error; the timer must leave a callback it
    // does not hold alone.
    RecordingCommand stranger(&log, "stranger");
    timer.addCallback(listed);
    timer.removeCallback(&stranger);
    EXPECT_TRUE(log.empty());
    timer.removeCallback(listed);
    EXPECT_EQ(log, Log{"delete listed"});
    // With the list empty, a timeout does nothing.
    timer.timeout();
    EXPECT_EQ(log, Log{"delete listed"});
}

} // namespace
