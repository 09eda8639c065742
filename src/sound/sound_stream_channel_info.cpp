/*
 * Plays a stream and owns it from a successful play() until stop(), which releases it. play()
 * leaves the channel paused, so startPlaying() must follow before anything is heard.
 */
#include "sound/sound_stream_channel_info.h"

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "sound/fmod_sound_engine.h"
#include "sound/output/system.h"

ESL_DEBUG_GROUP(sound)

namespace SoundEngine {

int SoundStreamChannelInfo::play(const SoundOutput::Sound& stream, int volume)
{
    ESL_ASSERT(stream);
    ESL_ASSERT(soundEngineInstance()->isOpen());
    ESL_ASSERT(!_stream);
    SoundOutput::Channel started;
    const SoundOutput::Result result = soundEngineInstance()->instance()->playSound(stream, true, &started);
    if (result != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(0, "SoundStreamChannelInfo::play(): Failed FMOD_System_PlaySound(). FMOD err code - %i\n",
                        int(result));
        return -1;
    }
    // Taken over only once the layer has started it; after a failure above, the stream is still
    // the caller's to release.
    _stream = stream;
    return SoundChannelInfo::play(started, volume);
}

int SoundStreamChannelInfo::stop()
{
    if (!_stream)
    {
        ESL_DEBUG_PRINT(1, "SoundStreamChannelInfo::stop(): already stopped\n");
        return -1;
    }
    // The channel stops before its sound is released. The stream is released and forgotten even if
    // that stop fails, and the channel's error is then the one returned.
    const int stopped = SoundChannelInfo::stop();
    const SoundOutput::Result released = _stream.release();
    _stream = SoundOutput::Sound();
    if (stopped < 0)
        return stopped;
    return released == SoundOutput::ok ? 0 : -1;
}

unsigned SoundStreamChannelInfo::soundLength()
{
    unsigned length = 0;
    if (_stream.getLength(&length, SoundOutput::TimeUnit::ms) != SoundOutput::ok)
        return 0;
    return length;
}

unsigned SoundStreamChannelInfo::playingTimeMs()
{
    // Needs no conversion, as soundLength() is already in milliseconds here.
    return soundLength();
}

} // namespace SoundEngine
