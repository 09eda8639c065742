/*
 * Converts and scales blocks of G.711 audio by one table lookup per sample, or two when encoding
 * gain-free linear input is reduced to an index first. The functions with a law parameter check it
 * and the count before touching a buffer, because the table accessors do not check their indices.
 * An empty block succeeds.
 */
#include "media/g711.h"

#include <algorithm>

namespace {

bool isValidBlock(int n, int law)
{
    return n >= 0 && G711Tables::isValidLaw(law);
}

} // namespace

// The buffers must not overlap: 16-bit writes would run ahead of the 8-bit reads.
bool g711ToLinear(const uint8_t* bytes, int16_t* samples, int n, int law)
{
    if (!isValidBlock(n, law))
        return false;
    for (int i = 0; i < n; ++i)
        samples[i] = G711Tables::decode(law, bytes[i]);
    return true;
}

bool linearBlockToG711(const int16_t* samples, uint8_t* bytes, int n, int law)
{
    if (!isValidBlock(n, law))
        return false;
    for (int i = 0; i < n; ++i)
        bytes[i] = G711Tables::encode(law, G711Tables::encodeIndex(samples[i]));
    return true;
}

void alawToUlaw(uint8_t* output, const uint8_t* input, int n)
{
    for (int i = 0; i < n; ++i)
        output[i] = G711Tables::alawToUlaw(input[i]);
}

void ulawToAlaw(uint8_t* output, const uint8_t* input, int n)
{
    for (int i = 0; i < n; ++i)
        output[i] = G711Tables::ulawToAlaw(input[i]);
}

// Clamping first keeps the table index in range: 0 dB gives step 10, and 20 dB gives 22.
int g711GainStep(int gainDb)
{
    return std::clamp(gainDb, G711Tables::kMinGainDb, G711Tables::kMaxGainDb) - G711Tables::kMinGainDb;
}

// Gain goes through decoding and encoding, so a byte can change even at 0 dB: mu-law 0x7F comes
// back as 0xFF, both meaning 0.
bool applyG711Gain(const uint8_t* input, uint8_t* output, int n, int gainDb, int law)
{
    if (!isValidBlock(n, law))
        return false;
    const int step = g711GainStep(gainDb);
    for (int i = 0; i < n; ++i)
        output[i] = G711Tables::gain(step, law, input[i]);
    return true;
}
