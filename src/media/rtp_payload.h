// The RTP payload types a recording may carry and how many samples a payload
// of each plays, shared by the record check and the packet table.
#pragma once

#include <cstdint>

#include "media/g729_frame.h"

struct RtpPayload
{
    static constexpr int kMuLaw = 0;
    static constexpr int kALaw = 8;
    static constexpr int kComfortNoise = 13;
    static constexpr int kG729 = 18;
    // G.711 payloads come in whole 10 ms blocks.
    static constexpr int32_t kG711BlockBytes = 80;
    // Samples assumed for a payload type that cannot be measured.
    static constexpr int32_t kDefaultSamples = 160;

    static bool IsG711(int type) { return type == kMuLaw || type == kALaw; }

    // One sample per G.711 byte; 80 per started 10 bytes of G.729 (a trailing
    // 2-byte silence description counts as a frame).
    static int32_t SamplesIn(int type, int32_t payloadBytes)
    {
        if (IsG711(type))
            return payloadBytes;
        if (type == kG729)
            return kG729FrameSamples * ((payloadBytes + kG729SpeechBytes - 1) / kG729SpeechBytes);
        return kDefaultSamples;
    }

    // Payload bytes that hold the first `samples` samples; 0 for a type whose
    // payload cannot be cut.
    static int32_t BytesFor(int type, int32_t samples)
    {
        if (IsG711(type))
            return samples;
        if (type == kG729)
            return samples / (kG729FrameSamples / kG729SpeechBytes);
        return 0;
    }
};
