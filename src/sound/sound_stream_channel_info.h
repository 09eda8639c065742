// A channel that plays a stream of the output layer and releases it on stop.
#pragma once

#include "sound/output/sound.h"
#include "sound/sound_channel_info.h"

namespace SoundEngine {

class SoundStreamChannelInfo : public SoundChannelInfo
{
public:
    int stop() override;
    unsigned soundLength() override;
    unsigned playingTimeMs() override;

protected:
    // Starts the stream on any free channel, paused until set up.
    int play(const SoundOutput::Sound& stream, int volume);
    const SoundOutput::Sound& stream() const { return _stream; }

private:
    SoundOutput::Sound _stream;
};

} // namespace SoundEngine
