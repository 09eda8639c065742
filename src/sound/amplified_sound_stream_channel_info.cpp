/*
 * Adds a DSP to a playing stream that scales its samples. play() lets the base class set up the
 * channel, attaches the DSP and then starts the sound; stop() takes the DSP off before stopping
 * the stream. The mixing thread runs amplificationCallback(), which receives the object through
 * the DSP's user data and reads the ratio that setAmplification() stores in an atomic.
 */
#include "sound/amplified_sound_stream_channel_info.h"

#include <algorithm>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "sound/fmod_sound_engine.h"
#include "sound/output/system.h"

ESL_DEBUG_GROUP(sound)

namespace SoundEngine {

AmplifiedSoundStreamChannelInfo::~AmplifiedSoundStreamChannelInfo()
{
    // stop() leaves _dsp empty, so a stopped channel skips this.
    if (_dsp)
        _dsp.remove();
}

int AmplifiedSoundStreamChannelInfo::play(const SoundOutput::Sound& stream, int volume)
{
    ESL_ASSERT(stream);
    ESL_ASSERT(soundEngineInstance()->isOpen());
    const int played = SoundStreamChannelInfo::play(stream, volume);
    if (played < 0)
        return played;
    // The stage needs the channel set up by the base play(), and goes on before startPlaying() so
    // that the sound does not begin without its gain. The result is kept until after the start,
    // because a missing stage does not prevent playing.
    const int staged = addGainStage();
    startPlaying();
    return staged;
}

int AmplifiedSoundStreamChannelInfo::addGainStage()
{
    SoundOutput::System* system = soundEngineInstance()->instance();
    if (!system)
    {
        ESL_DEBUG_PRINT(0, "AmplifiedSoundStreamChannelInfo::play(): Failed FMOD_Sound_GetSystemObject()\n");
        return -1;
    }
    SoundOutput::DSPDescription description;
    description.name = "x";
    description.version = 1;
    description.read = &AmplifiedSoundStreamChannelInfo::amplificationCallback;
    // A raw pointer for the callback: this object must outlive the attached stage.
    description.userData = this;
    SoundOutput::DSP dsp;
    if (system->createDSP(description, &dsp) != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(0, "AmplifiedSoundStreamChannelInfo::play(): Failed FMOD_System_CreateDSP()\n");
        return -1;
    }
    SoundOutput::Channel playing = channel();
    if (playing.addDSP(dsp) != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(0, "AmplifiedSoundStreamChannelInfo::play(): Failed FMOD_Channel_AddDSP()\n");
        // _dsp is not assigned yet, so neither stop() nor the destructor would know of this DSP.
        dsp.release();
        return -1;
    }
    // Assigned only after a successful attach, so a non-empty _dsp means there is a stage to take
    // off.
    _dsp = dsp;
    return 0;
}

int AmplifiedSoundStreamChannelInfo::stop()
{
    if (_dsp)
    {
        // The DSP is detached from the channel before it is released. A failure of either step is
        // logged but does not stop the other, and it does not affect the return value, which comes
        // from the base stop().
        const SoundOutput::Result removed = _dsp.remove();
        if (removed != SoundOutput::ok)
            ESL_DEBUG_PRINT(0, "AmplifiedSoundStreamChannelInfo::stop(): failed to remove the DSP - %i\n",
                            int(removed));
        const SoundOutput::Result released = _dsp.release();
        if (released != SoundOutput::ok)
            ESL_DEBUG_PRINT(0, "AmplifiedSoundStreamChannelInfo::stop(): failed to release the DSP - %i\n",
                            int(released));
        // Clearing the handle makes a second stop() skip this block.
        _dsp = SoundOutput::DSP();
    }
    return SoundStreamChannelInfo::stop();
}

double AmplifiedSoundStreamChannelInfo::amplification()
{
    return _amplification.load(std::memory_order_acquire);
}

int AmplifiedSoundStreamChannelInfo::setAmplification(double ratio)
{
    // Negative ratios become 0, which is silence, and so does NaN, because the comparison in
    // std::max is then false. There is no upper limit: 1.5 turns a sample of 0.4 into 0.6.
    _amplification.store(std::max(0.0, ratio), std::memory_order_release);
    return 0;
}

// Mixing thread. Audio it does not handle (no channel, or channel counts other
// than mono and stereo in and out alike) passes through unchanged.
SoundOutput::Result AmplifiedSoundStreamChannelInfo::amplificationCallback(const SoundOutput::DSPState& state,
                                                                           const float* in, float* out, unsigned length,
                                                                           int inChannels, int outChannels)
{
    // length counts frames, so 512 stereo frames are 1024 samples.
    const size_t count = static_cast<size_t>(length) * inChannels;
    const AmplifiedSoundStreamChannelInfo* self = static_cast<const AmplifiedSoundStreamChannelInfo*>(state.userData);
    if (!self || inChannels != outChannels || (inChannels != 1 && inChannels != 2))
    {
        std::copy(in, in + static_cast<size_t>(length) * std::min(inChannels, outChannels), out);
        return SoundOutput::ok;
    }
    // Read once per block, so a whole block gets one gain and a change is heard from a later
    // block. The products are not clamped here.
    const float ratio = static_cast<float>(self->_amplification.load(std::memory_order_acquire));
    for (size_t i = 0; i < count; ++i)
        out[i] = in[i] * ratio;
    return SoundOutput::ok;
}

} // namespace SoundEngine
