// The decoder's 20 ms frame clock, driven by the capture times of the
// records: milliseconds in 32 bits, compared so that wrapping is harmless.
#pragma once

#include <cstdint>

class FrameClock
{
public:
    static constexpr uint32_t kFrameMs = 20;
    // A record this far from the clock, either way, cannot belong to the same
    // call. Every frame up to a record's time is built, so this also bounds
    // the frames one record can ask for.
    static constexpr uint32_t kMaxLeadMs = 60 * 60 * 1000;

    bool started() const { return started_; }
    // Both the current and the next-frame time become timeMs.
    void Start(uint32_t timeMs);

    bool IsFrameDue(uint32_t timeMs) const { return Difference(next_, timeMs) <= 0; }
    bool IsTooFarAhead(uint32_t timeMs) const { return Difference(timeMs, current_) > int64_t{kMaxLeadMs}; }
    // A record accepted from further back would move the current time so far
    // back that the next one, measured from it, could lie weeks past the next
    // frame.
    bool IsTooFarBehind(uint32_t timeMs) const { return Difference(next_, timeMs) > int64_t{kMaxLeadMs}; }

    // Moves to the frame that is due and schedules the one after it.
    void TickFrame();
    void SetCurrent(uint32_t timeMs) { current_ = timeMs; }

    uint32_t current() const { return current_; }
    uint32_t next() const { return next_; }

private:
    // a - b as a signed distance on the wrapping clock.
    static int32_t Difference(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

    bool started_ = false;
    uint32_t current_ = 0;
    uint32_t next_ = 0;
};
