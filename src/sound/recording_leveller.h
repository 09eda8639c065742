// A slow automatic gain for recorded blocks: removes the DC offset and raises
// quiet audio towards a third of full scale, gliding across each block so
// that neither change clicks.
#pragma once

#include <cstdint>

namespace SoundEngine {

class RecordingLeveller
{
public:
    struct Result
    {
        int swingPercents; // (max - min) of the block in percent of full scale
        double gain;
        int levelPercents; // the swing times the gain, truncated
    };

    // Levels the block in place; `written` samples of the recording came
    // before it (none: it is the first block).
    Result level(int16_t* samples, int count, long written);
    // 8-bit samples run 0..255 around 128.
    Result level(uint8_t* samples, int count, long written);

private:
    template <typename Sample>
    Result levelBlock(Sample* samples, int count, long written, int lowest, int highest, int centre);
    double gainFor(int swingPercents, bool firstBlock) const;

    double _dc = 0.0;
    double _gain = 1.0;
};

} // namespace SoundEngine
