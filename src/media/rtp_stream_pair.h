// The record two mirrored streams (the two directions of one conversation)
// share once paired; decoding never reads it.
#pragma once

#include <cstdint>

struct RtpStreamPair
{
    uint32_t firstSsrc = 0;
    uint32_t secondSsrc = 0;
    uint32_t pairedAtMs = 0;
};
