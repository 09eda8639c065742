// The audio format of a WAV file's fmt chunk, and the two formats (the
// conversions) that the WAV reader and writer accept.
#pragma once

#include <cstdint>

struct FMS_WavFormat
{
    static constexpr int kConversionPcm16 = 0;
    static constexpr int kConversionMuLaw = 2;
    static constexpr uint16_t kTagPcm = 1;
    static constexpr uint16_t kTagMuLaw = 7;

    uint16_t nFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t nBitsPerSample;

    // The format of conversion 0 (16-bit linear) or 2 (mu-law); any other
    // number throws "unknown conversion %d".
    static FMS_WavFormat ofConversion(int conversion);

    bool operator==(const FMS_WavFormat&) const = default;
};
