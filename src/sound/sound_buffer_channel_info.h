// A channel that plays a SampleBuffer held in memory, without a gain stage.
#pragma once

#include "sound/sample_buffer.h"
#include "sound/sound_channel_info.h"

namespace SoundEngine {

class SoundBufferChannelInfo : public SoundChannelInfo
{
public:
    // The buffer is not owned and must be allocated.
    explicit SoundBufferChannelInfo(SampleBuffer& buffer);

    int play(int volume) override;
    // In samples.
    unsigned soundLength() override;
    unsigned playingTimeMs() override;
    double amplification() override;
    // Only 1.0 is possible.
    int setAmplification(double ratio) override;

private:
    SampleBuffer& _buffer;
};

} // namespace SoundEngine
