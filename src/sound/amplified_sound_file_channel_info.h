// A channel that plays a sound file (8- or 16-bit PCM WAV) with the gain stage.
#pragma once

#include <QString>

#include "sound/amplified_sound_stream_channel_info.h"

namespace SoundEngine {

class AmplifiedSoundFileChannelInfo : public AmplifiedSoundStreamChannelInfo
{
public:
    explicit AmplifiedSoundFileChannelInfo(const QString& fileName);

    int play(int volume) override;

private:
    const QString _fileName;
};

} // namespace SoundEngine
