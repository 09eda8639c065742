// How a playing channel takes frames from its sound: one reader per channel,
// used only on the mixing thread.
#pragma once

#include <cstdint>

#include "sound/output/sound_output_types.h"

namespace SoundOutput {

class SoundReader
{
public:
    enum class Fetch
    {
        frame,   // a frame of the sound
        silence, // nothing to give now; a silent frame stands in
        end      // the sound is over
    };

    virtual ~SoundReader();

    // The next frame as floats in -1..1, one per channel of the sound.
    virtual Fetch next(float* frame) = 0;
    // Called before each mixed block.
    virtual void beginBlock();
    // False when the sound cannot seek.
    virtual bool seek(uint64_t frame) = 0;
};

// One stored sample as a float in -1..1.
float sampleToFloat(const uint8_t* sample, SampleFormat format);

} // namespace SoundOutput
