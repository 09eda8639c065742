/*
 * Builds a block by clearing it and letting each active channel add its audio. mix() renders from
 * a copy of the list, so add() waits for the copying at most and not for the rendering.
 */
#include "sound/output/mixer.h"

#include <algorithm>

#include "sound/output/channel_core.h"

namespace SoundOutput {

void Mixer::setMaxChannels(int count)
{
    std::lock_guard<std::mutex> guard(_mutex);
    _maxChannels = count;
}

Result Mixer::add(std::shared_ptr<ChannelCore> channel)
{
    std::lock_guard<std::mutex> guard(_mutex);
    // Channels that have stopped or ended must not count against the limit.
    dropFinished();
    if (static_cast<int>(_channels.size()) >= _maxChannels)
        return err_channel_limit;
    _channels.push_back(std::move(channel));
    return ok;
}

void Mixer::stopAll()
{
    std::vector<std::shared_ptr<ChannelCore>> channels;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        // Emptied first so that stop(), which can wait for a block being mixed, runs without the
        // list locked.
        channels.swap(_channels);
    }
    for (const std::shared_ptr<ChannelCore>& channel : channels)
        channel->stop();
}

bool Mixer::mix(float* out, unsigned frames, const MixFormat& format)
{
    {
        std::lock_guard<std::mutex> guard(_mutex);
        dropFinished();
        _block = _channels;
    }
    std::fill(out, out + static_cast<size_t>(frames) * format.channels, 0.0f);
    bool audible = false;
    for (const std::shared_ptr<ChannelCore>& channel : _block)
        audible = channel->mixInto(out, frames, format) || audible;
    _block.clear();
    return audible;
}

void Mixer::dropFinished()
{
    _channels.erase(std::remove_if(_channels.begin(), _channels.end(),
                                   [](const std::shared_ptr<ChannelCore>& c) { return !c->isActive(); }),
                    _channels.end());
}

} // namespace SoundOutput
