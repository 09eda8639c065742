/*
 * Wraps one output-layer channel handle and turns its result codes and float values into plain
 * ints. The handle is empty until play() takes over a paused channel; startPlaying() then lets it
 * sound, and a successful stop() empties the handle so that play() may be called again. Queries
 * that fail answer 0 or false.
 */
#include "sound/sound_channel_info.h"

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "sound/fmod_sound_engine.h"

ESL_DEBUG_GROUP(sound)

using SoundOutput::Result;

namespace SoundEngine {

namespace {
// Top of the int volume scale; it corresponds to the layer's 1.0.
const int full_volume = 255;
}

SoundChannelInfo::~SoundChannelInfo()
{
    // The derived parts are already gone here, so the call names this class's own stop(), which
    // needs nothing but the channel.
    if (_channel)
        SoundChannelInfo::stop();
}

int SoundChannelInfo::play(const SoundOutput::Channel& channel, int volume)
{
    ESL_ASSERT(channel);
    ESL_ASSERT(soundEngineInstance()->isOpen());
    ESL_ASSERT(!_channel);
    _channel = channel;
    _channel.setPan(0.0f);
    setVolume(volume);
    return 0;
}

void SoundChannelInfo::startPlaying()
{
    if (_channel)
        _channel.setPaused(false);
}

int SoundChannelInfo::pause()
{
    // Pausing twice succeeds without a second call to the layer. A failed query counts as not
    // paused, so the pause is still tried.
    if (isPaused())
        return 0;
    return _channel.setPaused(true) == SoundOutput::ok ? 0 : -1;
}

int SoundChannelInfo::resume()
{
    if (!isPaused())
        return 0;
    return _channel.setPaused(false) == SoundOutput::ok ? 0 : -1;
}

int SoundChannelInfo::stop()
{
    if (!_channel)
    {
        ESL_DEBUG_PRINT(1, "SoundChannelInfo::stop(): already stopped\n");
        return -1;
    }
    // On failure the handle is kept, so a later stop() or the destructor can try again.
    if (_channel.stop() != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(0, "SoundChannelInfo::stop(): Failed FMOD_Channel_Stop(0x%.x)\n", _channel.id());
        return -1;
    }
    // The empty handle is what marks the channel as stopped; play() asserts on it.
    _channel = SoundOutput::Channel();
    return 0;
}

bool SoundChannelInfo::isPlaying()
{
    bool playing = false;
    const Result result = _channel.isPlaying(&playing);
    if (result != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(0, "SoundChannelInfo::isPlaying(): Failed FMOD_Channel_IsPlaying(0x%.x). FMOD err code - %i\n",
                        _channel.id(), int(result));
        return false;
    }
    return playing;
}

bool SoundChannelInfo::isPaused()
{
    bool paused = false;
    return _channel.getPaused(&paused) == SoundOutput::ok && paused;
}

unsigned SoundChannelInfo::position()
{
    unsigned position = 0;
    const Result result = _channel.getPosition(&position, SoundOutput::TimeUnit::ms);
    if (result != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(0, "SoundChannelInfo::position(): Failed FMOD_Channel_GetPosition(0x%.x). FMOD err code - %i\n",
                        _channel.id(), int(result));
        return 0;
    }
    return position;
}

int SoundChannelInfo::setPosition(unsigned position)
{
    const Result result = _channel.setPosition(position, SoundOutput::TimeUnit::ms);
    if (result != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(0,
                        "SoundChannelInfo::setPosition(): Failed FMOD_Channel_SetPosition(0x%.x, %u). FMOD err code - "
                        "%i\n",
                        _channel.id(), position, int(result));
        return -1;
    }
    return 0;
}

int SoundChannelInfo::frequency()
{
    float frequency = 0.0f;
    if (_channel.getFrequency(&frequency) != SoundOutput::ok)
        return 0;
    return static_cast<int>(frequency);
}

int SoundChannelInfo::setFrequency(int frequency)
{
    return _channel.setFrequency(static_cast<float>(frequency)) == SoundOutput::ok ? 0 : -1;
}

int SoundChannelInfo::volume()
{
    float volume = 0.0f;
    if (_channel.getVolume(&volume) != SoundOutput::ok)
        return 0;
    // The fraction is cut off, so a level of 0.5 gives 127 and 1.0 gives 255. The clamp keeps a
    // level outside 0 to 1 within the int scale.
    const int value = static_cast<int>(volume * full_volume);
    return value < 0 ? 0 : (value > full_volume ? full_volume : value);
}

int SoundChannelInfo::setVolume(int volume)
{
    // The cast comes before the division, which would otherwise be done in ints and lose the
    // fraction: 51 becomes 0.2. Values off the scale are clamped, so 300 becomes 1.0 and -5
    // becomes 0.0.
    float level = static_cast<float>(volume) / full_volume;
    if (volume < 0)
        level = 0.0f;
    else if (volume > full_volume)
        level = 1.0f;
    if (_channel.setVolume(level) != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(0,
                        "SoundChannelInfo::setVolume(): Failed FMOD_Channel_SetVolume(channel = 0x%.x, volume = %f)\n",
                        _channel.id(), double(level));
        return -1;
    }
    return 0;
}

} // namespace SoundEngine
