// What the playback handler does with a played file once playback stops.
#pragma once

#include <bitset>

namespace SoundEngine {

enum PlaybackDoneAction
{
    pda_RemoveFile = 0 // delete the played file
};

struct PlaybackDoneActionTraits
{
    static constexpr PlaybackDoneAction values[] = {pda_RemoveFile};
    static constexpr int count = sizeof values / sizeof values[0];

    // The values run from 0 without gaps, so each is a bit of the set.
    static constexpr bool isConsistent()
    {
        for (int i = 0; i < count; ++i)
        {
            if (values[i] != i)
                return false;
        }
        return true;
    }
};

typedef std::bitset<PlaybackDoneActionTraits::count> PlaybackDoneActions;

} // namespace SoundEngine
