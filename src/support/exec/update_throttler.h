// Runs a callback at most once in a while: each request postpones the run by
// a random delay around the base interval, but never beyond the longest
// delay counted from the first request still waiting.
#pragma once

#include <functional>

#include <QtGlobal>

#include "support/exec/functor.h"

class TimerWithCallback;

class UpdateThrottler
{
public:
    // Monotonic milliseconds, and a draw of low + 0..span as randomInRange
    // gives; both replaceable so that tests control time and chance.
    using Clock = std::function<qint64()>;
    using RandomDraw = std::function<int(int low, int span)>;

    // Whole seconds; the spread is cut to the base interval, and the longest
    // delay is the base interval times the factor.
    UpdateThrottler(unsigned baseInterval, unsigned spread, int factor);
    ~UpdateThrottler();
    UpdateThrottler(const UpdateThrottler&) = delete;
    UpdateThrottler& operator=(const UpdateThrottler&) = delete;

    // Takes ownership; the command must not be null and no other may be set.
    void setCallback(functor::Command<void>* callback);
    void removeCallback();

    void requestUpdate();
    // Drops the pending run.
    void cancel();
    // What the timer calls: runs the callback once if a request is pending.
    void fire();

    bool isPending() const { return pending_; }
    unsigned spread() const { return spread_; }
    qint64 longestDelay() const { return longest_; }
    // The wait in milliseconds that the last request scheduled.
    int scheduledDelay() const;

    void setClock(Clock clock);
    void setRandomDraw(RandomDraw draw);

private:
    int randomDelay() const;

    quint32 base_;
    quint32 spread_;
    qint64 longest_;
    functor::Command<void>* _callback = nullptr;
    bool pending_ = false;
    qint64 firstRequest_ = 0;
    TimerWithCallback* timer_;
    Clock clock_;
    RandomDraw draw_;
};
