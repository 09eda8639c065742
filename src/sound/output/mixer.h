// Sums the playing channels into blocks of the output's format; the list of
// channels is shared with the owner's thread, the mixing is the mixer's alone.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "sound/output/sound_output_types.h"

namespace SoundOutput {

class ChannelCore;

class Mixer
{
public:
    void setMaxChannels(int count);
    // err_channel_limit when every channel is in use.
    Result add(std::shared_ptr<ChannelCore> channel);
    void stopAll();

    // Mixing thread: one block of interleaved samples; true when any sound
    // delivered frames of its own.
    bool mix(float* out, unsigned frames, const MixFormat& format);

private:
    // Called with the mutex held.
    void dropFinished();

    std::mutex _mutex;
    std::vector<std::shared_ptr<ChannelCore>> _channels;
    int _maxChannels = 0;
    // Mixing thread only: the channels of the block being mixed.
    std::vector<std::shared_ptr<ChannelCore>> _block;
};

} // namespace SoundOutput
