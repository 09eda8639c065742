/*
 * Tests a throttler that turns many update requests into one delayed callback. Each request draws
 * a new delay, but a cap counted from the first request keeps repeated requests from postponing
 * the update for ever. Clock and random draw are replaced, so delays can be checked exactly, and
 * fire() is called by hand instead of waiting for a timer.
 */
#include "support/exec/update_throttler.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "common/captured_log.h"
#include "fakes/recording_command.h"

namespace {

using Log = std::vector<std::string>;

// A throttler on a clock and a chance that the test sets.
struct ThrottlerFixture
{
    // The callbacks set here capture this, so a fixture has to stay where it was built.
    ThrottlerFixture(unsigned base, unsigned spread, int factor) : throttler(base, spread, factor)
    {
        throttler.setClock([this] { return now; });
        // Records the range asked for and returns the value the test has chosen, even one outside
        // that range.
        throttler.setRandomDraw([this](int low, int span) {
            drawLow = low;
            drawSpan = span;
            return draw;
        });
        throttler.setCallback(new RecordingCommand(&log, "update"));
    }

    // Requests at a moment with a drawn value; the delay scheduled, in ms.
    int requestAt(qint64 ms, int drawn)
    {
        now = ms;
        draw = drawn;
        throttler.requestUpdate();
        return throttler.scheduledDelay();
    }

    Log log;
    qint64 now = 0;
    int draw = 0;
    int drawLow = -1;
    int drawSpan = -1;
    // Declared last and so destroyed first: deleting its command still writes to the log above.
    UpdateThrottler throttler;
};

TEST(UpdateThrottlerTest, DelaysAreDrawnAroundTheBaseAndCappedFromTheFirstRequest)
{
    const int kLargest = std::numeric_limits<int>::max();
    // In the first row, base 10 and spread 4 give draws from 8 to 12 and a cap of 10 * 3 = 30
    // seconds. At 25000 ms a draw of 12 would end at 37000, so the delay is cut to 5000; at 29900
    // only 100 ms remain, but the delay is 1000. In the second row the cap has passed at 31000,
    // which gives 0. The third keeps the lowest draw at 1 instead of 2 - 5, and the fourth limits
    // draw and delay to the largest int.
    const struct
    {
        unsigned base, spread;
        int factor;
        int low, span;
        qint64 longest;
        std::vector<std::pair<qint64, int>> requests; // (ms since start, drawn seconds)
        std::vector<int> delays;
    } cases[] = {
        {10, 4, 3, 8, 4, 30, {{0, 12}, {5000, 12}, {25000, 12}, {29900, 8}}, {12000, 12000, 5000, 1000}},
        {10, 4, 3, 8, 4, 30, {{0, 8}, {31000, 8}}, {8000, 0}},
        {2, 10, 1, 1, 2, 2, {{0, 3}, {999, 1}, {1000, 3}}, {2000, 1000, 1000}},
        {4294967295u, 0, 2, kLargest, 0, 8589934590LL, {{0, kLargest}}, {kLargest}},
    };
    for (const auto& c : cases)
    {
        // A new fixture for each row, so that the cap starts with the row's first request.
        ThrottlerFixture f(c.base, c.spread, c.factor);
        EXPECT_EQ(f.throttler.longestDelay(), c.longest);
        for (size_t i = 0; i < c.requests.size(); ++i)
        {
            EXPECT_EQ(f.requestAt(c.requests[i].first, c.requests[i].second), c.delays[i]) << c.base << " #" << i;
            EXPECT_EQ(f.drawLow, c.low);
            EXPECT_EQ(f.drawSpan, c.span);
            EXPECT_TRUE(f.throttler.isPending());
        }
        EXPECT_TRUE(f.log.empty());
    }
}

TEST(UpdateThrottlerTest, FireRunsThePendingUpdateOnceAndCancelDropsIt)
{
    ThrottlerFixture f(10, 4, 3);
    // Without a pending request there is nothing to run.
    f.throttler.fire();
    EXPECT_TRUE(f.log.empty());

    f.requestAt(0, 10);
    f.throttler.fire();
    // The first call used up the request, so this one adds no second run.
    f.throttler.fire();
    EXPECT_EQ(f.log, Log{"run update"});
    EXPECT_FALSE(f.throttler.isPending());

    // The cap counts from the first request after a run, not from the old one.
    EXPECT_EQ(f.requestAt(40000, 12), 12000);
    f.throttler.cancel();
    EXPECT_FALSE(f.throttler.isPending());
    f.throttler.fire();
    EXPECT_EQ(f.log, Log{"run update"});

    f.throttler.removeCallback();
    EXPECT_EQ(f.log, (Log{"run update", "delete update"}));
    // Requests are accepted without a callback too; firing then just ends the pending state.
    f.requestAt(50000, 10);
    f.throttler.fire();
    EXPECT_FALSE(f.throttler.isPending());
}

TEST(UpdateThrottlerTest, AThrowingCallbackIsLoggedAndLeavesTheThrottlerIdle)
{
    const Captured_Log captured({{"executers", 0}});
    Log log;
    UpdateThrottler throttler(1, 0, 1);
    throttler.setCallback(new RecordingCommand(&log, "bad", true));
    throttler.requestUpdate();
    throttler.fire();
    // The pending state must end even though the callback threw, or the throttler would stay busy.
    EXPECT_FALSE(throttler.isPending());
    EXPECT_EQ(occurrences(captured.text(), "UpdateThrottler::fire() -- command failed: failed bad"), 1u);
}

TEST(UpdateThrottlerDeathTest, CallbacksMustBeGivenAndSingle)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Log log;
    UpdateThrottler throttler(1, 0, 1);
    EXPECT_DEATH(throttler.setCallback(nullptr), "Condition: 'callback'");
    // The first callback is set in this process and stays, so the second one meets an occupied
    // place.
    throttler.setCallback(new RecordingCommand(&log, "one"));
    EXPECT_DEATH(throttler.setCallback(new RecordingCommand(&log, "two")), "!_callback");
}

} // namespace
