// The channel that plays an IUserSound (the WAV stream): a user stream of the
// output layer whose read callback pulls from the sound on the mixing thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/amplified_sound_stream_channel_info.h"
#include "sound/i_user_sound.h"

namespace SoundEngine {

class AmplifiedSoundUserChannelInfo : public AmplifiedSoundStreamChannelInfo
{
public:
    // The sound is not owned and must outlive the channel's stop(); so must
    // the channel itself, whose stream calls back into it until then.
    explicit AmplifiedSoundUserChannelInfo(IUserSound* userSound);

    int play(int volume) override;
    // Stops as a stream, then closes the user sound.
    int stop() override;
    // Until the last sample handed to the output has been played: the
    // output reads ahead of what is heard, and that part is heard too.
    bool isPlaying() override;
    // In samples, as the user sound counts them.
    unsigned soundLength() override;
    unsigned position() override;
    int setPosition(unsigned position) override;
    unsigned playingTimeMs() override;

private:
    static SoundOutput::Result userStreamCallback(const SoundOutput::Sound& sound, void* buffer, unsigned length);
    bool handedOverAllPlayed() const;

    IUserSound* const _userSound;
    unsigned _frameBytes = 1;
    // Frames the output took from the sound; written on the mixing thread.
    std::atomic<uint64_t> _framesHandedOver{0};
};

} // namespace SoundEngine
