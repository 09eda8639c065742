// Encodes 10 ms frames of 8 kHz linear audio into the payload bytes of one
// codec: G.711 through the media tables, G.729 through bcg729's encoder.
#pragma once

#include <cstdint>
#include <vector>

#include "mkrrtp/codec.h"

struct bcg729EncoderChannelContextStruct_struct;

struct EncodedFrame
{
    enum class Kind
    {
        kNone, // nothing to send (G.729 Annex B between silence descriptions)
        kSpeech,
        kSilenceDescription,
    };
    Kind kind = Kind::kNone;
    std::vector<uint8_t> bytes;
};

class VoiceEncoder
{
public:
    static constexpr int kFrameSamples = 80;

    explicit VoiceEncoder(Codec codec);
    ~VoiceEncoder();
    VoiceEncoder(const VoiceEncoder&) = delete;
    VoiceEncoder& operator=(const VoiceEncoder&) = delete;

    EncodedFrame encode(const int16_t samples[kFrameSamples]);

private:
    EncodedFrame encodeG711(const int16_t samples[kFrameSamples]) const;
    EncodedFrame encodeG729(const int16_t samples[kFrameSamples]);

    Codec _codec;
    bcg729EncoderChannelContextStruct_struct* _g729 = nullptr;
};
