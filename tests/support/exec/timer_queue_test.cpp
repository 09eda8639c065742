/*
 * Checks a queue that owns its commands and runs one per timer tick, deleting each after its run.
 * The timer is active while commands are waiting. Some tests call timeSlice() directly to take
 * exact steps, another lets the event loop drain the queue.
 */
#include "support/exec/timer_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/captured_log.h"
#include "fakes/event_pump.h"
#include "fakes/recording_command.h"

namespace {

using Log = std::vector<std::string>;

TEST(TimerQueueTest, EachTickRunsOneCommandAndClearDeletesTheRestUnrun)
{
    // Declared before the queue, so that commands deleted by the queue's destructor can still
    // write to it.
    Log log;
    TimerQueue queue(0);
    for (const char* name : {"a", "b", "c"})
        queue.append(new RecordingCommand(&log, name));
    EXPECT_TRUE(queue.isActive());

    // Stands in for a tick, as no event loop runs in this test.
    queue.timeSlice();
    EXPECT_EQ(log, (Log{"run a", "delete a"}));
    EXPECT_TRUE(queue.isActive());

    // The commands still waiting are deleted in order without a run, and the timer stops.
    queue.clear();
    EXPECT_EQ(log, (Log{"run a", "delete a", "delete b", "delete c"}));
    EXPECT_FALSE(queue.isActive());
    EXPECT_TRUE(queue.isEmpty());
}

// Appends a follower while it runs: the follower goes behind what is queued.
class AppendingCommand : public RecordingCommand
{
public:
    // Both pointers are borrowed, so the log and the queue must outlive the command.
    AppendingCommand(Log* log, TimerQueue* queue) : RecordingCommand(log, "appender"), log_(log), queue_(queue) {}
    void execute() const override
    {
        RecordingCommand::execute();
        // Changes the queue in the middle of its own time slice. The follower lands behind
        // "thrower" and "last", which were queued before the loop started.
        queue_->append(new RecordingCommand(log_, "follower"));
    }

private:
    Log* log_;
    TimerQueue* queue_;
};

TEST(TimerQueueTest, DrainsOnTheEventLoopInOrderAndSurvivesAThrowingCommand)
{
    const Captured_Log captured({{"executers", 0}});
    Log log;
    TimerQueue queue(0);
    queue.append(new AppendingCommand(&log, &queue));
    // The last argument makes the command throw when run; it is still deleted, and the queue goes
    // on with "last".
    queue.append(new RecordingCommand(&log, "thrower", true));
    queue.append(new RecordingCommand(&log, "last"));
    ASSERT_TRUE(pumpUntil([&] { return queue.isEmpty() && !queue.isActive(); }));
    EXPECT_EQ(log, (Log{"run appender", "delete appender", "run thrower", "delete thrower", "run last", "delete last",
                        "run follower", "delete follower"}));
    EXPECT_EQ(occurrences(captured.text(), "TimerQueue::timeSlice() -- command failed: failed thrower"), 1u);
}

TEST(TimerQueueTest, DestructionDeletesQueuedCommandsInOrder)
{
    Log log;
    {
        // No event loop runs in this scope, so the timer cannot fire and both commands are still
        // queued at the destruction.
        TimerQueue queue(1000);
        queue.append(new RecordingCommand(&log, "x"));
        queue.append(new RecordingCommand(&log, "y"));
    }
    EXPECT_EQ(log, (Log{"delete x", "delete y"}));
}

TEST(TimerQueueDeathTest, NullCommandsAndEmptySlicesAreFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TimerQueue queue(0);
    EXPECT_DEATH(queue.append(nullptr), "Condition: 'command'");
    // The queue is still empty here, because the failed append happened in the death test's child
    // process.
    EXPECT_DEATH(queue.timeSlice(), "!commands_.isEmpty\\(\\)");
}

} // namespace
