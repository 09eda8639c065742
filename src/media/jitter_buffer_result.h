// Result codes of the jitter buffer's operations.
#pragma once

enum JitterBufferResult : int
{
    JB_OK = 0,
    JB_BAD_INDEX = -2, // tunable index outside 0..15
    JB_BAD_VALUE = -3, // tunable value (or sample count) rejected
    JB_NO_ENTRY = -5,  // no entry free even after dropping the oldest
    JB_UNUSABLE = -6,  // packet unusable (no samples, wrong length, bad handle)
};
