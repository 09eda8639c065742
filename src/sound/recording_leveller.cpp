/*
 * Levels a recording block by block, in place. Both level() overloads pass their sample range and
 * centre to levelBlock(), which measures the block, updates the average offset and asks gainFor()
 * for the gain. _dc and _gain carry over to the next block, so blocks must come in recording
 * order, with `written` at 0 for the first.
 */
#include "sound/recording_leveller.h"

#include <algorithm>

namespace SoundEngine {

namespace {

// The swing quiet audio is raised to, and how far.
const int target_swing_percents = 33;
const double max_gain = 10.0;

} // namespace

RecordingLeveller::Result RecordingLeveller::level(int16_t* samples, int count, long written)
{
    return levelBlock(samples, count, written, -32768, 32767, 0);
}

RecordingLeveller::Result RecordingLeveller::level(uint8_t* samples, int count, long written)
{
    return levelBlock(samples, count, written, 0, 255, 128);
}

// A swing of 11 % gives 33 / 11 = 3.0, and 2 % gives 16.5, cut to 10.0. A silent block or one
// above 33 % asks for 1.0.
double RecordingLeveller::gainFor(int swingPercents, bool firstBlock) const
{
    double gain = 1.0;
    if (swingPercents > 0 && swingPercents <= target_swing_percents)
        gain = std::min(max_gain, double(target_swing_percents) / swingPercents);
    // Only the first block may start loud; later the gain may only fall, so
    // a pause in speech is not pumped up into noise.
    return firstBlock ? gain : std::min(gain, _gain);
}

template <typename Sample>
RecordingLeveller::Result RecordingLeveller::levelBlock(Sample* samples, int count, long written, int lowest,
                                                        int highest, int centre)
{
    if (count <= 0)
        return Result{0, _gain, 0};
    const auto [minIt, maxIt] = std::minmax_element(samples, samples + count);
    const int min = *minIt;
    const int max = *maxIt;
    const double blockDc = (max + min) / 2.0;
    const bool firstBlock = written == 0;
    if (firstBlock)
        _dc = blockDc;
    // Weighted by sample count: 1000 samples at offset 20 after 3000 at 0 give 5. In the first
    // block it equals _dc, so nothing glides.
    const double newDc = (count * blockDc + written * _dc) / (count + written);
    const int swingPercents = (max - min) * 100 / (highest - lowest);
    const double gain = gainFor(swingPercents, firstBlock);
    const double previousGain = firstBlock ? gain : _gain;

    // Counting from 1 gives the last sample a glide of 1.0, exactly the offset and gain the next
    // block starts from.
    for (int i = 1; i <= count; ++i)
    {
        const double glide = double(i) / count;
        const double dc = _dc + (newDc - _dc) * glide;
        const double g = previousGain + (gain - previousGain) * glide;
        const double value = centre + (samples[i - 1] - dc) * g;
        samples[i - 1] = static_cast<Sample>(std::clamp(value, double(lowest), double(highest)));
    }
    _dc = newDc;
    _gain = gain;
    return Result{swingPercents, gain, static_cast<int>(swingPercents * gain)};
}

} // namespace SoundEngine
