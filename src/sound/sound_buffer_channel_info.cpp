/*
 * Plays a memory-held sample buffer by starting it paused on the output layer, handing the new
 * channel to the base class for pan and volume, and un-pausing it last.
 */
#include "sound/sound_buffer_channel_info.h"

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "sound/fmod_sound_engine.h"
#include "sound/output/system.h"

ESL_DEBUG_GROUP(sound)

namespace SoundEngine {

SoundBufferChannelInfo::SoundBufferChannelInfo(SampleBuffer& buffer) : _buffer(buffer)
{
    ESL_ASSERT(buffer.isAllocated());
}

int SoundBufferChannelInfo::play(int volume)
{
    ESL_ASSERT(soundEngineInstance()->isOpen());
    ESL_ASSERT(!channel());
    SoundOutput::Channel started;
    if (soundEngineInstance()->instance()->playSound(_buffer.sound(), true, &started) != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(0, "SoundBufferChannelInfo::play(): Failed FMOD_System_PlaySound()\n");
        return -1;
    }
    const int result = SoundChannelInfo::play(started, volume);
    startPlaying();
    return result;
}

unsigned SoundBufferChannelInfo::soundLength()
{
    return _buffer.samples();
}

unsigned SoundBufferChannelInfo::playingTimeMs()
{
    // In milliseconds, while soundLength() counts samples: 8000 samples at 8000 Hz play for 1000
    // ms.
    return SoundChannelInfo::position();
}

double SoundBufferChannelInfo::amplification()
{
    return 1.0;
}

int SoundBufferChannelInfo::setAmplification(double ratio)
{
    // There is no gain to change, so a ratio such as 1.5 is refused with -1.
    return ratio == 1.0 ? 0 : -1;
}

} // namespace SoundEngine
