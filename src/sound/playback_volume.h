// How a volume in percent maps onto the channel: up to 100 % the channel
// volume, above it full channel volume and the gain stage's ratio.
#pragma once

namespace SoundEngine {

// 0..255: 255 from 100 % up, else percent x 255 / 100 rounded half up.
int channelVolumeForPercents(unsigned percents);
// 1.0 up to 115 %, then (percent - 100) / 15: 130 % gives 2.0, 250 % gives 10.0.
double amplificationForPercents(unsigned percents);

} // namespace SoundEngine
