/*
 * Supplies the empty per-block hook that readers may override and the conversion from stored
 * samples to floats.
 */
#include "sound/output/sound_reader.h"

#include <cstring>

namespace SoundOutput {

SoundReader::~SoundReader() = default;

void SoundReader::beginBlock() {}

float sampleToFloat(const uint8_t* sample, SampleFormat format)
{
    if (format == SampleFormat::pcm8)
        return static_cast<int8_t>(sample[0]) / 128.0f;
    int16_t value;
    // Copied bytewise because the pointer into raw bytes need not be aligned for int16_t.
    std::memcpy(&value, sample, sizeof value);
    return value / 32768.0f;
}

} // namespace SoundOutput
