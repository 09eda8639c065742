// A stream channel with a gain stage that multiplies every sample by the
// amplification ratio, so that volumes above 100 % are possible.
#pragma once

#include <atomic>

#include "sound/output/dsp.h"
#include "sound/sound_stream_channel_info.h"

namespace SoundEngine {

class AmplifiedSoundStreamChannelInfo : public SoundStreamChannelInfo
{
public:
    // Takes the gain stage off a channel that was never stopped, so that it
    // never runs on a half-destroyed object.
    ~AmplifiedSoundStreamChannelInfo() override;

    int stop() override;
    double amplification() override;
    int setAmplification(double ratio) override;

protected:
    // Plays the stream and adds the gain stage; the sound starts even when
    // the stage cannot be added (then unamplified, with -1).
    int play(const SoundOutput::Sound& stream, int volume);

private:
    int addGainStage();
    static SoundOutput::Result amplificationCallback(const SoundOutput::DSPState& state, const float* in, float* out,
                                                     unsigned length, int inChannels, int outChannels);

    SoundOutput::DSP _dsp;
    // Written on the GUI thread, read by the stage on the mixing thread.
    std::atomic<double> _amplification{1.0};
};

} // namespace SoundEngine
