// Questions about a whole WAV file on disk: its length and its format.
// Failures to open or read it are thrown as ESL_Exception.
#pragma once

#include <cstdint>

#include "media/fms_wav_format.h"

// Bits of the compareWavFormat result.
enum WavFormatDifference : int
{
    kWavNotRiffFmt = 2,
    kWavFormatTagDiffers = 4,
    kWavSampleRateDiffers = 8,
    kWavChannelsDiffer = 16,
    kWavBitsDiffer = 32,
};

// The data size of a complete mu-law file, in bytes.
uint32_t wavDataSize(const char* path);
// The duration of a complete mu-law file in milliseconds.
uint32_t wavDurationMs(const char* path);
// 0 when the file's format equals the given one, else a set of
// WavFormatDifference bits; kWavNotRiffFmt comes alone.
int compareWavFormat(const char* path, const FMS_WavFormat& format);
