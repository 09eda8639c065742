/*
 * Runs a blink timer on a real event loop with a target that counts its blinks. Ticks arrive only
 * while events are processed, so each test pumps the loop until the count is reached or the
 * deadline passes.
 */
#include "platform/blink_timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <functional>

namespace {

struct CountingTarget : Platform::IBlinkTarget
{
    void blink() override { ++blinks; }
    int blinks = 0;
};

// Generous: a loaded machine may be slow to run the event loop.
constexpr int kWaitMs = 30000;

void processEventsUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(kWaitMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(BlinkTimerTest, EveryTickBlinksTheTarget)
{
    CountingTarget target;
    Platform::BlinkTimer timer(&target);
    EXPECT_EQ(nullptr, timer.parent());
    ASSERT_NE(nullptr, timer.findChild<QTimer*>(QStringLiteral("BlinkTimer")));

    // An interval of 0 fires on each pass of the event loop, so three blinks need no real waiting.
    timer.start(0, false);
    processEventsUntil([&] { return target.blinks >= 3; });
    EXPECT_GE(target.blinks, 3);

    timer.stop();
    const int stoppedAt = target.blinks;
    QCoreApplication::processEvents();
    EXPECT_EQ(stoppedAt, target.blinks);
}

TEST(BlinkTimerTest, SingleShotBlinksOnce)
{
    CountingTarget target;
    Platform::BlinkTimer timer(&target);
    timer.start(0, true);
    processEventsUntil([&] { return target.blinks >= 1; });
    // One more pass gives a wrongly repeating timer the chance to blink again.
    QCoreApplication::processEvents();
    EXPECT_EQ(1, target.blinks);
    EXPECT_FALSE(timer.findChild<QTimer*>(QStringLiteral("BlinkTimer"))->isActive());
}

} // namespace
