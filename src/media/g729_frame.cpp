#include "media/g729_frame.h"

#include <bit>
#include <cstring>

// The coder order is defined as a swap of the payload order, which is only
// big-endian on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

void packG729Frame(uint16_t frame[kG729FrameWords], int kind, const uint8_t* bytes)
{
    std::memset(frame, 0, kG729FrameWords * sizeof(uint16_t));
    frame[0] = static_cast<uint16_t>(kind);
    std::memcpy(frame + 1, bytes, g729FrameBytes(kind));
}

void unpackG729Frame(const uint16_t frame[kG729FrameWords], uint8_t* bytes)
{
    std::memcpy(bytes, frame + 1, g729FrameBytes(frame[0]));
}

void swapG729FrameWords(uint16_t frame[kG729FrameWords])
{
    const int words = g729FrameBytes(frame[0]) / 2;
    for (int i = 1; i <= words; ++i)
        frame[i] = static_cast<uint16_t>((frame[i] << 8) | (frame[i] >> 8));
}
