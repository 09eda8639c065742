#include "sound/amplified_sound_user_channel_info.h"

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "sound/fmod_sound_engine.h"
#include "sound/output/system.h"

ESL_DEBUG_GROUP(sound)

namespace SoundEngine {

AmplifiedSoundUserChannelInfo::AmplifiedSoundUserChannelInfo(IUserSound* userSound) : _userSound(userSound)
{
    ESL_ASSERT(userSound);
}

int AmplifiedSoundUserChannelInfo::play(int volume)
{
    ESL_ASSERT(soundEngineInstance()->isOpen());
    if (!_userSound->open())
    {
        ESL_DEBUG_PRINT(0, "AmplifiedSoundUserChannelInfo::play(): _userSound->open() failed\n");
        return -1;
    }
    SoundOutput::StreamInfo info;
    info.channels = _userSound->channels();
    info.frequency = _userSound->frequency();
    info.format = _userSound->bitness() == 8 ? SoundOutput::SampleFormat::pcm8 : SoundOutput::SampleFormat::pcm16;
    info.readBytes = _userSound->bufferLength();
    info.read = &AmplifiedSoundUserChannelInfo::userStreamCallback;
    info.userData = _userSound;
    SoundOutput::Sound created;
    const SoundOutput::Result result = soundEngineInstance()->instance()->createStream(info, &created);
    if (result != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(0, "AmplifiedSoundUserChannelInfo::play(): Failed FMOD_System_CreateStream(). FMOD err code - %i\n",
                        int(result));
        return -1;
    }
    const int played = AmplifiedSoundStreamChannelInfo::play(created, volume);
    if (played < 0)
    {
        ESL_DEBUG_PRINT(0, "AmplifiedSoundUserChannelInfo::play(): failed to play the stream - %d\n", played);
        return played;
    }
    return 0;
}

// Mixing thread.
SoundOutput::Result AmplifiedSoundUserChannelInfo::userStreamCallback(const SoundOutput::Sound& sound, void* buffer,
                                                                      unsigned length)
{
    IUserSound* userSound = static_cast<IUserSound*>(sound.userData());
    return userSound && userSound->data(buffer, length) ? SoundOutput::ok : SoundOutput::err_no_data;
}

int AmplifiedSoundUserChannelInfo::stop()
{
    const int result = AmplifiedSoundStreamChannelInfo::stop();
    _userSound->close();
    return result;
}

unsigned AmplifiedSoundUserChannelInfo::soundLength()
{
    return static_cast<unsigned>(_userSound->soundLength());
}

unsigned AmplifiedSoundUserChannelInfo::position()
{
    return static_cast<unsigned>(_userSound->position());
}

int AmplifiedSoundUserChannelInfo::setPosition(unsigned position)
{
    const int result = _userSound->setPosition(position);
    if (result < 0)
    {
        ESL_DEBUG_PRINT(0, "AmplifiedSoundUserChannelInfo::setPosition(): Failed _userSound->setPosition(position = %lu)\n",
                        static_cast<unsigned long>(position));
        return result;
    }
    return 0;
}

// The end of the sound counts even while the layer's channel still runs.
bool AmplifiedSoundUserChannelInfo::isPlaying()
{
    if (position() == soundLength())
        return false;
    return SoundChannelInfo::isPlaying();
}

unsigned AmplifiedSoundUserChannelInfo::playingTimeMs()
{
    const int hz = frequency();
    if (hz <= 0)
        return 0;
    return static_cast<unsigned>(static_cast<unsigned long long>(position()) * 1000 / hz);
}

} // namespace SoundEngine
