/*
 * Turns 80 samples into a kind word and up to five payload words, with the kind decided solely by
 * the byte count bcg729 reports.
 */
#include "media/g729_encoder.h"

#include <algorithm>
#include <new>

extern "C" {
#include <bcg729/encoder.h>
}

namespace {

constexpr uint8_t kSilenceCompressionOn = 1;

int kindOfLength(int length)
{
    if (length == kG729SpeechBytes)
        return kG729Speech;
    if (length == kG729SidBytes)
        return kG729Sid;
    return kG729NoFrame;
}

} // namespace

G729Encoder::G729Encoder() : _state(initBcg729EncoderChannel(kSilenceCompressionOn))
{
    // Throwing here keeps the destructor from running, so the close call never sees a null state.
    if (!_state)
        throw std::bad_alloc();
}

G729Encoder::~G729Encoder()
{
    closeBcg729EncoderChannel(_state);
}

int G729Encoder::encode(const int16_t samples[kG729FrameSamples], uint16_t frame[kG729FrameWords])
{
    uint8_t bytes[kG729SpeechBytes] = {};
    uint8_t length = 0;
    bcg729Encoder(_state, samples, bytes, &length);
    const int kind = kindOfLength(length);
    std::fill(frame, frame + kG729FrameWords, uint16_t{0});
    frame[0] = static_cast<uint16_t>(kind);
    // Bytes 0x12, 0x34 become the word 0x1234; words past the payload stay zero.
    if (kind != kG729NoFrame)
        for (int i = 0; i < length / 2; ++i)
            frame[1 + i] = static_cast<uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    return kind;
}
