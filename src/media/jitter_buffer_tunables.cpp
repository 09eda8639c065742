#include "media/jitter_buffer_tunables.h"

#include "media/jitter_buffer_result.h"

namespace {

// The two rate tunables are divisors; these bounds keep the derived rate
// between 1 and 2^16.
constexpr int32_t kMinRateValue = 8;
constexpr int32_t kMaxRateValue = 524287;

bool IsRateIndex(int index)
{
    return index == JitterBufferTunables::kFloorDrift || index == JitterBufferTunables::kDelayDecay;
}

} // namespace

JitterBufferTunables::JitterBufferTunables()
{
    SetDefaults();
}

void JitterBufferTunables::SetDefaults()
{
    values_ = kDefaults;
    floorDriftRate_ = RateOf(values_[kFloorDrift]);
    delayDecayRate_ = RateOf(values_[kDelayDecay]);
}

int JitterBufferTunables::Check(int index, int32_t value)
{
    if (!IsValidIndex(index))
        return JB_BAD_INDEX;
    if (value < 0)
        return JB_BAD_VALUE;
    if (IsRateIndex(index) && (value < kMinRateValue || value > kMaxRateValue))
        return JB_BAD_VALUE;
    return JB_OK;
}

int JitterBufferTunables::Set(int index, int32_t value)
{
    const int result = Check(index, value);
    if (result != JB_OK)
        return result;
    values_[index] = value;
    if (index == kFloorDrift)
        floorDriftRate_ = RateOf(value);
    if (index == kDelayDecay)
        delayDecayRate_ = RateOf(value);
    return JB_OK;
}

uint32_t JitterBufferTunables::RateOf(int32_t value)
{
    // Rounded 2^16 / value, computed in 32 bits so that the smallest divisor (8)
    // gives the full rate of 2^16 instead of wrapping to 0.
    return ((uint32_t{1} << 31) / static_cast<uint32_t>(value) + 2048) >> 12;
}
