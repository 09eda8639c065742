/*
 * Plays an IUserSound as a pulled stream. play() opens the sound, describes its format to the
 * output layer and starts the stream, after which userStreamCallback() fetches the data on the
 * mixing thread and counts the frames handed over. Length and position come from the user sound,
 * while isPlaying() also compares the handed-over count with the output's own position to find the
 * audible end.
 */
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
    // Any bitness other than 8 is treated as 16-bit, here and in _frameBytes below.
    info.format = _userSound->bitness() == 8 ? SoundOutput::SampleFormat::pcm8 : SoundOutput::SampleFormat::pcm16;
    info.readBytes = _userSound->bufferLength();
    info.read = &AmplifiedSoundUserChannelInfo::userStreamCallback;
    info.userData = this;
    // Set before the stream is created, because the callback divides by it. Stereo 16-bit gives 2
    // * 2 = 4 bytes.
    _frameBytes = static_cast<unsigned>(info.channels) * (_userSound->bitness() == 8 ? 1u : 2u);
    // Relaxed order is enough, as the new stream that will call back does not exist yet.
    _framesHandedOver.store(0, std::memory_order_relaxed);
    SoundOutput::Sound created;
    const SoundOutput::Result result = soundEngineInstance()->instance()->createStream(info, &created);
    if (result != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(
            0, "AmplifiedSoundUserChannelInfo::play(): Failed FMOD_System_CreateStream(). FMOD err code - %i\n",
            int(result));
        return -1;
    }
    const int played = AmplifiedSoundStreamChannelInfo::play(created, volume);
    // A negative result may also come from the gain stage alone, with the sound already started
    // unamplified.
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
    auto* channel = static_cast<AmplifiedSoundUserChannelInfo*>(sound.userData());
    // When the sound delivers nothing, the block is not counted as handed over.
    if (!channel || !channel->_userSound->data(buffer, length))
        return SoundOutput::err_no_data;
    // Bytes become frames to match the pcm unit queried in handedOverAllPlayed(): 4096 bytes at 4
    // per frame add 1024.
    channel->_framesHandedOver.fetch_add(length / channel->_frameBytes, std::memory_order_acq_rel);
    return SoundOutput::ok;
}

int AmplifiedSoundUserChannelInfo::stop()
{
    // The stream is stopped first so that the callback no longer pulls from the sound when it is
    // closed. The sound is closed whatever the result.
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
    // A seek moves the user sound and leaves _framesHandedOver alone, since that counts frames
    // delivered and is not a position.
    const int result = _userSound->setPosition(position);
    if (result < 0)
    {
        ESL_DEBUG_PRINT(
            0, "AmplifiedSoundUserChannelInfo::setPosition(): Failed _userSound->setPosition(position = %lu)\n",
            static_cast<unsigned long>(position));
        return result;
    }
    return 0;
}

// A user stream never ends in the output layer: the end of the sound is the
// end of the playback, once what was read of it has been heard.
bool AmplifiedSoundUserChannelInfo::isPlaying()
{
    // If a sound has been read to its end with 10000 frames handed over and 9000 played, it still
    // counts as playing; testing the position alone would cut off the last 1000.
    if (position() == soundLength() && handedOverAllPlayed())
        return false;
    return SoundChannelInfo::isPlaying();
}

bool AmplifiedSoundUserChannelInfo::handedOverAllPlayed() const
{
    unsigned played = 0;
    // Without a position to compare, the rest counts as played; otherwise a channel that cannot be
    // queried might never be reported as finished.
    if (channel().getPosition(&played, SoundOutput::TimeUnit::pcm) != SoundOutput::ok)
        return true;
    return played >= _framesHandedOver.load(std::memory_order_acquire);
}

unsigned AmplifiedSoundUserChannelInfo::playingTimeMs()
{
    const int hz = frequency();
    // Guards the division below.
    if (hz <= 0)
        return 0;
    // Widened before multiplying: position 5000000 times 1000 exceeds 32 bits, and at 44100 Hz
    // gives 113378 ms.
    return static_cast<unsigned>(static_cast<unsigned long long>(position()) * 1000 / hz);
}

} // namespace SoundEngine
