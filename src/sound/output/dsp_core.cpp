/*
 * Links a processing stage to its one channel and runs its callback on a block. attachTo() and
 * remove() change the link under _mutex but call the channel only after letting go of it, so
 * _mutex is not held while waiting for a block being mixed.
 */
#include "sound/output/dsp_core.h"

#include <algorithm>
#include <atomic>

#include "sound/output/channel_core.h"

namespace SoundOutput {

namespace {
std::atomic<unsigned> next_dsp_id{1};
}

DSPCore::DSPCore(const DSPDescription& description) : _description(description), _id(next_dsp_id++) {}

Result DSPCore::attachTo(const std::shared_ptr<ChannelCore>& channel)
{
    {
        std::lock_guard<std::mutex> guard(_mutex);
        if (_released || !_channel.expired())
            return err_invalid_param;
        // Claimed before the insertion so that a concurrent attachTo() is refused; a failed
        // insertion gives the claim back.
        _channel = channel;
    }
    const Result result = channel->insertDSP(shared_from_this());
    if (result != ok)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _channel.reset();
    }
    return result;
}

Result DSPCore::remove()
{
    std::shared_ptr<ChannelCore> channel;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        channel = _channel.lock();
        _channel.reset();
    }
    if (!channel)
        return err_invalid_handle;
    channel->eraseDSP(this);
    return ok;
}

Result DSPCore::release()
{
    // Comes before the lock because remove() takes _mutex itself; a stage without a channel can
    // still be released.
    remove();
    std::lock_guard<std::mutex> guard(_mutex);
    if (_released)
        return err_invalid_handle;
    _released = true;
    return ok;
}

void DSPCore::process(const float* in, float* out, unsigned frames, int channels) const
{
    std::copy(in, in + static_cast<size_t>(frames) * channels, out);
    if (_description.read)
        _description.read(DSPState{_description.userData}, in, out, frames, channels, channels);
}

} // namespace SoundOutput
