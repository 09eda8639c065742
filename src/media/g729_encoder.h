// One G.729 (Annex B) encoder state over bcg729 with silence compression on,
// producing coder frames whose words are in the coder's order.
#pragma once

#include <cstdint>

#include "media/g729_frame.h"

struct bcg729EncoderChannelContextStruct_struct;

class G729Encoder
{
public:
    G729Encoder();
    ~G729Encoder();
    G729Encoder(const G729Encoder&) = delete;
    G729Encoder& operator=(const G729Encoder&) = delete;

    // Encodes 80 samples; returns the frame kind, also written to word 0.
    int encode(const int16_t samples[kG729FrameSamples], uint16_t frame[kG729FrameWords]);

private:
    bcg729EncoderChannelContextStruct_struct* _state;
};
