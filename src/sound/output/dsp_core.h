// The shared state behind a DSP handle: a processing stage with its callback,
// attached to at most one channel.
#pragma once

#include <memory>
#include <mutex>

#include "sound/output/sound_output_types.h"

namespace SoundOutput {

class ChannelCore;

class DSPCore : public std::enable_shared_from_this<DSPCore>
{
public:
    explicit DSPCore(const DSPDescription& description);

    unsigned id() const { return _id; }
    void* userData() const { return _description.userData; }

    Result attachTo(const std::shared_ptr<ChannelCore>& channel);
    // Detaches from its channel; once this returns the callback no longer runs.
    Result remove();
    Result release();

    // Mixing thread: `out` starts as a copy of `in`, so a stage that writes
    // nothing passes the audio through.
    void process(const float* in, float* out, unsigned frames, int channels) const;

private:
    const DSPDescription _description;
    const unsigned _id;
    std::mutex _mutex;
    std::weak_ptr<ChannelCore> _channel;
    bool _released = false;
};

} // namespace SoundOutput
