/*
 * Feeds G.729 frames to one bcg729 channel, turning coder words into payload bytes first. The
 * channel state carries over from call to call, including concealed and missing frames, so a
 * stream needs its own decoder and its frames in order.
 */
#include "media/g729_decoder.h"

#include <new>

extern "C" {
#include <bcg729/decoder.h>
}

G729Decoder::G729Decoder() : _state(initBcg729DecoderChannel())
{
    if (!_state)
        throw std::bad_alloc();
}

G729Decoder::~G729Decoder()
{
    closeBcg729DecoderChannel(_state);
}

// A bad frame is handled before frame[0] is read, so its contents do not matter.
void G729Decoder::decode(const uint16_t frame[kG729FrameWords], int16_t samples[kG729FrameSamples], bool badFrame)
{
    if (badFrame)
    {
        bcg729Decoder(_state, nullptr, 0, 1, 0, 0, samples);
        return;
    }
    const int kind = frame[0];
    if (kind == kG729NoFrame)
    {
        // No payload with the SID flag set makes the library go on with its comfort noise.
        bcg729Decoder(_state, nullptr, 0, 0, 1, 0, samples);
        return;
    }
    uint8_t bytes[kG729SpeechBytes];
    const int length = g729FrameBytes(kind);
    for (int i = 0; i < length / 2; ++i)
    {
        // High byte first, whatever the machine's byte order: 0x1234 becomes 0x12, 0x34.
        bytes[2 * i] = static_cast<uint8_t>(frame[1 + i] >> 8);
        bytes[2 * i + 1] = static_cast<uint8_t>(frame[1 + i]);
    }
    decodePayload(bytes, kind, samples);
}

void G729Decoder::decodePayload(const uint8_t* bytes, int kind, int16_t samples[kG729FrameSamples])
{
    bcg729Decoder(_state, bytes, static_cast<uint8_t>(g729FrameBytes(kind)), 0, kind == kG729Sid ? 1 : 0, 0, samples);
}
