// Where the samples of a PCM WAV file are and how they are stored: what a
// file stream needs before it can play the file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "sound/output/sound_output_types.h"

namespace SoundOutput {

struct WavFileLayout
{
    int channels = 0;
    int frequency = 0;
    int bits = 0; // 8 (unsigned) or 16 (signed little-endian)
    long dataOffset = 0;
    uint32_t dataBytes = 0;

    unsigned frameBytes() const { return static_cast<unsigned>(channels * bits / 8); }
    unsigned frames() const { return dataBytes / frameBytes(); }

    // Reads the chunks of an open file; err_format for anything but 8- or
    // 16-bit PCM, err_file for a truncated or unreadable file.
    static Result read(FILE* file, WavFileLayout* layout);
};

} // namespace SoundOutput
