/*
 * Merges bursts of update requests into one callback. Each request restarts the timer with a
 * random delay, but the wait counted from the first pending request is capped, so steady requests
 * cannot postpone the callback forever. Intervals are in seconds, the clock and timer in
 * milliseconds.
 */
#include "support/exec/update_throttler.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "esl/esl_assert.h"
#include "support/exec/command_guard.h"
#include "support/exec/random_range.h"
#include "support/exec/timer_with_callback.h"

namespace {

constexpr qint64 kMsecsPerSecond = 1000;
constexpr qint64 kLargestInt = std::numeric_limits<int>::max();

qint64 monotonicMsecs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The spread is held to the base so that the lowest delay cannot fall below zero. Base 10, spread
// 4 and factor 3 give delays from 8 to 12 and a longest wait of 30.
UpdateThrottler::UpdateThrottler(unsigned baseInterval, unsigned spread, int factor)
    : base_(baseInterval), spread_(std::min(baseInterval, spread)), longest_(qint64(baseInterval) * factor),
      timer_(new TimerWithCallback), clock_(monotonicMsecs), draw_(randomInRange)
{
    timer_->addCallback(functor::makeMethodCommand(this, &UpdateThrottler::fire));
}

UpdateThrottler::~UpdateThrottler()
{
    delete timer_;
    delete _callback;
}

void UpdateThrottler::setCallback(functor::Command<void>* callback)
{
    ESL_ASSERT(callback);
    // One callback at a time: removeCallback() must come before setting another.
    ESL_ASSERT(!_callback);
    _callback = callback;
}

void UpdateThrottler::removeCallback()
{
    delete _callback;
    _callback = nullptr;
}

void UpdateThrottler::requestUpdate()
{
    const qint64 now = clock_();
    if (!pending_)
    {
        firstRequest_ = now;
        pending_ = true;
    }
    timer_->stop();
    const qint64 elapsedSeconds = std::max<qint64>(0, (now - firstRequest_) / kMsecsPerSecond);
    const qint64 remaining = std::max<qint64>(0, longest_ - elapsedSeconds);
    // With a longest wait of 30 and 25 seconds elapsed, a draw of 10 is cut to 5; once nothing
    // remains, the delay is 0.
    const qint64 delay = std::clamp<qint64>(randomDelay(), 0, remaining);
    timer_->start(int(std::min(delay * kMsecsPerSecond, kLargestInt)));
}

void UpdateThrottler::cancel()
{
    pending_ = false;
    timer_->stop();
}

void UpdateThrottler::fire()
{
    if (!pending_)
        return;
    // Cleared before the callback runs, so a request made inside it starts a new wait.
    cancel();
    if (_callback != nullptr)
        executeGuarded(*_callback, "UpdateThrottler::fire()");
}

int UpdateThrottler::scheduledDelay() const
{
    return timer_->interval();
}

void UpdateThrottler::setClock(Clock clock)
{
    clock_ = std::move(clock);
}

void UpdateThrottler::setRandomDraw(RandomDraw draw)
{
    draw_ = std::move(draw);
}

// Kept within int, so that low + span cannot overflow the draw.
int UpdateThrottler::randomDelay() const
{
    const qint64 low = std::min<qint64>(base_ - spread_ / 2, kLargestInt);
    const qint64 span = std::min<qint64>(spread_, kLargestInt - low);
    return draw_(int(low), int(span));
}
