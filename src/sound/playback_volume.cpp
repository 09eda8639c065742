#include "sound/playback_volume.h"

#include <algorithm>

namespace SoundEngine {

namespace {
const unsigned full_percents = 100;
const int full_volume = 255;
const double percents_per_ratio_step = 15.0;
}

int channelVolumeForPercents(unsigned percents)
{
    if (percents >= full_percents)
        return full_volume;
    return static_cast<int>((percents * full_volume + full_percents / 2) / full_percents);
}

// Just above 100 % the ratio formula gives less than 1.0, which would make a
// louder setting sound quieter; the ratio never goes below 1.0 there.
double amplificationForPercents(unsigned percents)
{
    if (percents <= full_percents)
        return 1.0;
    return std::max(1.0, (percents - full_percents) / percents_per_ratio_step);
}

} // namespace SoundEngine
