/*
 * Checks when a timer aligned to whole seconds fires, with the time of day replaced by a fixed
 * one. Each test pins the time with standAt, starts a WholeSecondTimer, and then looks at its
 * pending alignment or at the number of timeouts counted through the Qt signal. Nothing here runs
 * the event loop except the pump helpers, so a test that calls neither must drive the timer by
 * hand.
 */
#include "support/exec/whole_second_timer.h"

#include <gtest/gtest.h>

#include "fakes/event_pump.h"
#include "support/exec/time_of_day.h"

namespace {

class WholeSecondTimerTest : public ::testing::Test
{
protected:
    void standAt(int millisecond)
    {
        // The installed source is called after standAt has returned, so it holds its own copy of
        // the millisecond.
        setTimeOfDaySource([millisecond] { return QTime(12, 0, 0, millisecond); });
    }
    void TearDown() override { setTimeOfDaySource({}); }

    void countTimeouts(WholeSecondTimer& timer)
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++timeouts; });
    }

    int timeouts = 0;
};

TEST_F(WholeSecondTimerTest, FirstTimeoutWaitsForTheNextWholeSecond)
{
    const struct
    {
        int millisecond;
        // The rest of the running second, (1000 - millisecond) % 1000: 300 gives 700, and 0 gives
        // 0, not 1000.
        int delay;
    } cases[] = {{300, 700}, {0, 0}, {999, 1}, {1, 999}};
    for (const auto& c : cases)
    {
        standAt(c.millisecond);
        WholeSecondTimer timer;
        timer.start(500, false);
        EXPECT_TRUE(timer.alignmentPending()) << c.millisecond;
        EXPECT_EQ(timer.alignmentDelay(), c.delay) << c.millisecond;
        EXPECT_FALSE(timer.isActive()) << c.millisecond;
    }
}

TEST_F(WholeSecondTimerTest, TheAlignedTimeoutStartsTheIntervalTimer)
{
    standAt(300);
    WholeSecondTimer timer(nullptr, "clock");
    countTimeouts(timer);
    timer.start(500, false);
    // Called directly in place of the 700 ms wait, so the timeout is counted before the next line.
    timer.wholeSecond();
    EXPECT_EQ(timeouts, 1);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 500);
    EXPECT_FALSE(timer.isSingleShot());
    EXPECT_EQ(timer.objectName(), "clock");
}

TEST_F(WholeSecondTimerTest, SingleShotGivesExactlyTwoTimeouts)
{
    standAt(0);
    WholeSecondTimer timer;
    countTimeouts(timer);
    timer.start(0, true);
    // One timeout comes from the alignment and one from the single shot; the passes after this
    // would show a third.
    ASSERT_TRUE(pumpUntil([&] { return timeouts == 2; }));
    pumpSomePasses();
    EXPECT_EQ(timeouts, 2);
    EXPECT_FALSE(timer.isActive());
    EXPECT_FALSE(timer.alignmentPending());
}

// On a whole second the first timeout is due at once: the passes would run
// it, however fast they go, were it left.
TEST_F(WholeSecondTimerTest, StopBeforeTheFirstTimeoutCancelsIt)
{
    standAt(0);
    WholeSecondTimer timer;
    countTimeouts(timer);
    timer.start(0, false);
    timer.stop();
    EXPECT_FALSE(timer.alignmentPending());
    pumpSomePasses();
    EXPECT_EQ(timeouts, 0);
    EXPECT_FALSE(timer.isActive());
}

} // namespace
