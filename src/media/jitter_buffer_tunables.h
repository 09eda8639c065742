// The sixteen tunables of a jitter buffer with their range checks, and the
// two drift rates derived from them.
#pragma once

#include <array>
#include <cstdint>

class JitterBufferTunables
{
public:
    static constexpr int kCount = 16;
    using Values = std::array<int32_t, kCount>;

    // Indices; those not named are kept and reported but steer nothing.
    enum Index : int
    {
        kResyncDelay = 1,       // play-out starts this far before a resynchronising packet
        kRestartDelay = 2,      // extra delay when play-out restarts from idle
        kFloorDrift = 4,        // transit floor rises by advance / value
        kLargeStep = 8,         // large target step; also the initial target delay
        kSmallStep = 9,         // small target step
        kStepMargin = 10,       // within this of the peak excess the target grows by the small step
        kDelayDecay = 11,       // target shrinks by advance / value
        kMaxTimestampJump = 12, // beyond this a packet breaks continuity
        kMaxSequenceJump = 13,  // likewise for sequence numbers
        kSkipSlack = 14,        // slack above the target before skipping ahead
        kSkipDisabled = 15,     // non-zero disables skipping ahead
    };

    static constexpr Values kDefaults = {800, 320, 0, 2400, 240, 2400, 2400, 768, 160, 8, 320, 240, 3200, 20, 320, 0};

    JitterBufferTunables();

    void SetDefaults();
    // JB_OK, JB_BAD_INDEX or JB_BAD_VALUE; a rejected value changes nothing.
    int Set(int index, int32_t value);
    static int Check(int index, int32_t value);
    static bool IsValidIndex(int index) { return index >= 0 && index < kCount; }

    int32_t operator[](int index) const { return values_[index]; }
    const Values& values() const { return values_; }

    // Rates applied through FractionalValue; 2^16 means one unit per unit.
    uint32_t floorDriftRate() const { return floorDriftRate_; }
    uint32_t delayDecayRate() const { return delayDecayRate_; }
    static uint32_t RateOf(int32_t value);

private:
    Values values_;
    uint32_t floorDriftRate_ = 0;
    uint32_t delayDecayRate_ = 0;
};
