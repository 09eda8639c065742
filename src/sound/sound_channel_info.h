// The part of every channel that works on the output layer's channel: pause,
// stop, position, volume and frequency.
#pragma once

#include "sound/i_channel_info.h"
#include "sound/output/channel.h"

namespace SoundEngine {

class SoundChannelInfo : public IChannelInfo
{
public:
    // Stops the layer's channel; the stream classes release their sound only in stop().
    ~SoundChannelInfo() override;

    int pause() override;
    int resume() override;
    int stop() override;
    bool isPlaying() override;
    bool isPaused() override;
    unsigned position() override;
    int setPosition(unsigned position) override;
    int frequency() override;
    int setFrequency(int frequency) override;
    int volume() override;
    int setVolume(int volume) override;
    using IChannelInfo::play;

protected:
    // Takes over a channel the layer started paused.
    int play(const SoundOutput::Channel& channel, int volume);
    // Un-pauses the new channel once volume and stages are in place, so its
    // first block is heard as set.
    void startPlaying();
    const SoundOutput::Channel& channel() const { return _channel; }

private:
    SoundOutput::Channel _channel;
};

} // namespace SoundEngine
