/*
 * Decodes mu-law by table lookup but computes the encoding arithmetically.
 */
#include "media/ulaw_sample.h"

#include <bit>

#include "media/g711_tables.h"

namespace {

constexpr int kBias = 132;
constexpr int kClip = 32635;

} // namespace

int16_t ulawDecodeSample(uint8_t code)
{
    return G711Tables::decode(G711Tables::kMuLaw, code);
}

uint8_t ulawEncodeSample(int16_t sample)
{
    const int sign = sample < 0 ? 0x80 : 0;
    int magnitude = sample < 0 ? -static_cast<int>(sample) : sample;
    if (magnitude > kClip)
        magnitude = kClip;
    magnitude += kBias;
    // The bias keeps magnitude >> 7 at 1 or more, so segment is 0 to 7. Sample 1000 becomes 1132:
    // segment 3, mantissa 1, code 0xCE.
    const int segment = std::bit_width(static_cast<unsigned>(magnitude >> 7)) - 1;
    const int mantissa = (magnitude >> (segment + 3)) & 0x0F;
    const uint8_t code = static_cast<uint8_t>(~(sign | segment << 4 | mantissa));
    // Some old decoders take the zero code for a line-level signal.
    return code == 0 ? 0x02 : code;
}
