// One G.729 (Annex B) decoder state over bcg729, fed coder frames whose
// words are in the coder's order.
#pragma once

#include <cstdint>

#include "media/g729_frame.h"

struct bcg729DecoderChannelContextStruct_struct;

class G729Decoder
{
public:
    G729Decoder();
    ~G729Decoder();
    G729Decoder(const G729Decoder&) = delete;
    G729Decoder& operator=(const G729Decoder&) = delete;

    // Decodes one frame (or conceals one when badFrame is set) into 80
    // samples. A frame of kind kG729NoFrame continues the comfort noise.
    void decode(const uint16_t frame[kG729FrameWords], int16_t samples[kG729FrameSamples], bool badFrame);
    // Decodes one speech or SID frame straight from its payload bytes.
    void decodePayload(const uint8_t* bytes, int kind, int16_t samples[kG729FrameSamples]);

private:
    bcg729DecoderChannelContextStruct_struct* _state;
};
