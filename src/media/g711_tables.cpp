/*
 * Fills the G.711 tables from the coding formulas when the single _tables object is constructed.
 * The build order matters: the gain tables need the gain steps and the finished encode table of
 * their law, and the law conversions need both laws' decode and encode tables. Later lookups only
 * read the results.
 */
#include "media/g711_tables.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int kMuLawBias = 132;
// The clip plus the bias is 32767, which keeps the mu-law segment at 7 or below.
constexpr int kMuLawClip = 32635;
constexpr int kALawNegativeOffset = 8;

// Number of the highest set bit of a positive value.
int highestBit(int value)
{
    int bit = 0;
    while (value >>= 1)
        ++bit;
    return bit;
}

// 10^((k - 10) / 20) in Q12, truncated; listed because a pow() result can
// land a hair under an exact step.
constexpr int32_t kGainStepValues[G711Tables::kGainSteps] = {1295, 1453, 1630,  1829,  2052,  2303,  2584, 2899,
                                                             3253, 3650, 4096,  4595,  5156,  5785,  6491, 7283,
                                                             8172, 9169, 10288, 11544, 12952, 14533, 16306};

} // namespace

const G711Tables G711Tables::_tables;

G711Tables::G711Tables()
{
    buildSine();
    buildGainSteps();
    buildLaw(kMuLaw);
    buildLaw(kALaw);
    buildLawConversions();
}

// Code 0xCE inverts to 0x31, segment 3 and mantissa 1: ((8 + 132) << 3) - 132 = 988. Codes 0xFF
// and 0x7F both give 0.
int16_t G711Tables::decodeMuLaw(uint8_t code)
{
    const int inverted = static_cast<uint8_t>(~code);
    const int segment = (inverted >> 4) & 0x07;
    const int mantissa = inverted & 0x0F;
    const int magnitude = (((mantissa << 3) + kMuLawBias) << segment) - kMuLawBias;
    return static_cast<int16_t>((inverted & 0x80) ? -magnitude : magnitude);
}

// A-law has no exact zero: the smallest codes, 0xD5 and 0x55, decode to 8 and -8.
int16_t G711Tables::decodeALaw(uint8_t code)
{
    const int value = code ^ 0x55;
    const int segment = (value >> 4) & 0x07;
    const int mantissa = value & 0x0F;
    int magnitude = (mantissa << 4) + 8;
    if (segment > 0)
        magnitude = ((mantissa << 4) + 264) << (segment - 1);
    return static_cast<int16_t>((value & 0x80) ? magnitude : -magnitude);
}

// For 1000 the biased magnitude is 1132, whose highest bit is 10, so the segment is 3 and the
// mantissa 1; 0x31 ^ 0xFF gives 0xCE.
uint8_t G711Tables::encodeMuLaw(int16_t sample)
{
    const int mask = sample < 0 ? 0x7F : 0xFF;
    int magnitude = sample < 0 ? -static_cast<int>(sample) : sample;
    if (magnitude > kMuLawClip)
        magnitude = kMuLawClip;
    magnitude += kMuLawBias;
    const int segment = highestBit(magnitude) - 7;
    const int mantissa = (magnitude >> (segment + 3)) & 0x0F;
    return static_cast<uint8_t>(((segment << 4) | mantissa) ^ mask);
}

// For 1000 the highest bit is 9, so the segment is 2, the shift 5 and the mantissa 15; 0x2F ^ 0xD5
// gives 0xFA.
uint8_t G711Tables::encodeALaw(int16_t sample)
{
    int magnitude = sample;
    int mask = 0xD5;
    if (sample < 0)
    {
        // The offset also brings -32768 down to 32760, which still fits segment 7; samples from -1
        // to -7 would go below zero and are raised to 0.
        magnitude = -static_cast<int>(sample) - kALawNegativeOffset;
        if (magnitude < 0)
            magnitude = 0;
        mask = 0x55;
    }
    // Segments 0 and 1 share the same step (bits 4..7 of the magnitude).
    const int segment = magnitude < 256 ? 0 : highestBit(magnitude) - 7;
    const int shift = segment < 2 ? 4 : segment + 3;
    const int mantissa = (magnitude >> shift) & 0x0F;
    return static_cast<uint8_t>(((segment << 4) | mantissa) ^ mask);
}

// The table holds one full cycle: entry 2000 is the peak, 16383, and entry 6000 is -16383.
void G711Tables::buildSine()
{
    for (int i = 0; i < kSineEntries; ++i)
    {
        const double value = std::sin(2.0 * std::numbers::pi * i / kSineEntries) * kSineAmplitude;
        _sine[i] = static_cast<int16_t>(std::lround(value));
    }
}

void G711Tables::buildGainSteps()
{
    for (int step = 0; step < kGainSteps; ++step)
        _gainSteps[step] = kGainStepValues[step];
}

void G711Tables::buildLaw(int law)
{
    for (int code = 0; code < 256; ++code)
        _decode[law][code] = law == kMuLaw ? decodeMuLaw(code) : decodeALaw(code);

    for (int index = 0; index < kEncodeIndexOfMinusOne; ++index)
    {
        // The 16-bit wrap yields the negative half: index 8192 becomes -32768 and index 16383
        // becomes -4.
        const auto sample = static_cast<int16_t>(static_cast<uint16_t>(index * 4));
        _encode[law][index] = law == kMuLaw ? encodeMuLaw(sample) : encodeALaw(sample);
    }
    // No multiple of 4 gives -1, so it has its own entry.
    _encode[law][kEncodeIndexOfMinusOne] = law == kMuLaw ? encodeMuLaw(-1) : encodeALaw(-1);

    // The gain tables encode through the table above, which is complete now.
    for (int step = 0; step < kGainSteps; ++step)
        for (int code = 0; code < 256; ++code)
            _gain[step][law][code] = _encode[law][encodeIndex((_decode[law][code] * _gainSteps[step]) >> 12)];
}

// Each code is decoded to linear in one law and encoded in the other.
void G711Tables::buildLawConversions()
{
    for (int code = 0; code < 256; ++code)
    {
        _alawToUlaw[code] = _encode[kMuLaw][encodeIndex(_decode[kALaw][code])];
        _ulawToAlaw[code] = _encode[kALaw][encodeIndex(_decode[kMuLaw][code])];
    }
}
