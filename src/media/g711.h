// G.711 sample and block conversions (linear, mu-law, A-law) and gain applied
// directly to G.711 bytes, all through the process-wide G711Tables.
#pragma once

#include <cstdint>

#include "media/g711_tables.h"

// The G.711 code of a linear sample; law 1 is A-law, any other value mu-law.
inline uint8_t linearToG711(int sample, int law)
{
    const int table = law == G711Tables::kALaw ? G711Tables::kALaw : G711Tables::kMuLaw;
    return G711Tables::encode(table, G711Tables::encodeIndex(sample));
}

// Block conversions over n samples. They return false and write nothing when
// the law is not 0 or 1 or n is negative.
bool g711ToLinear(const uint8_t* bytes, int16_t* samples, int n, int law);
bool linearBlockToG711(const int16_t* samples, uint8_t* bytes, int n, int law);

// Law-to-law conversion of n bytes; output and input may be the same buffer.
void alawToUlaw(uint8_t* output, const uint8_t* input, int n);
void ulawToAlaw(uint8_t* output, const uint8_t* input, int n);

// Scales n G.711 bytes by gainDb, clamped to -10..+12 dB; input and output may
// be the same buffer. Returns false and writes nothing for a bad law or n.
bool applyG711Gain(const uint8_t* input, uint8_t* output, int n, int gainDb, int law);

// The gain step (0..22) of a gain in dB after clamping it to -10..+12 dB.
int g711GainStep(int gainDb);
