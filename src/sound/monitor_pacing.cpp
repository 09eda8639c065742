/*
 * Picks one of three fixed playback rates from the monitor's signed distance.
 */
#include "sound/monitor_pacing.h"

namespace SoundEngine {

int monitorFrequencyForDistance(long distance)
{
    if (distance < -1200)
        return 8100;
    // Both ends belong to this band: -1200 and -600 give 8000, while -1201 gives 8100 and -599
    // gives 7900.
    if (distance <= -600)
        return 8000;
    return 7900;
}

} // namespace SoundEngine
