/*
 * Runs a timer with an interval of 0 on the event loop. It fires once per start and keeps its
 * command for the next start; the command is deleted with the executer.
 */
#include "support/exec/timer_executer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/event_pump.h"
#include "fakes/recording_command.h"

namespace {

using Log = std::vector<std::string>;

TEST(TimerExecuterTest, RestartsRunTheCommandOncePerExpiryAndKeepIt)
{
    Log log;
    {
        TimerExecuter executer(0, new RecordingCommand(&log, "job"));
        executer.start();
        executer.start();
        ASSERT_TRUE(pumpUntil([&] { return !executer.isActive(); }));
        // Gives a second expiry the chance to show itself: two starts in a row must still produce
        // a single run.
        pumpSomePasses();
        EXPECT_EQ(log, Log{"run job"});

        executer.start();
        ASSERT_TRUE(pumpUntil([&] { return !executer.isActive(); }));
        EXPECT_EQ(log, (Log{"run job", "run job"}));
    }
    EXPECT_EQ(log.back(), "delete job");
}

TEST(TimerExecuterDeathTest, ANullCommandIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(TimerExecuter(0, nullptr), "!!command_");
}

} // namespace
