/*
 * Runs one channel at a time through an asynchronous start. play() stores the channel and its
 * volume and asks the shared engine to open; the engine's answer reaches soundEngineUsed(), which
 * starts the channel or tears it down and then emits playbackStarted(). stop() undoes all of this:
 * it drops a pending answer, destroys the channel, gives back the engine and carries out the done
 * actions. Each use() made in play() is paired with the release() in stop(), so a stored channel
 * also means that the engine is held.
 */
#include "sound/sound_playback_handler.h"

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "sound/amplified_sound_user_channel_info.h"
#include "sound/file_channel_info.h"
#include "sound/fmod_sound_engine.h"
#include "sound/playback_volume.h"
#include "sound/sound_buffer_channel_info.h"
#include "support/io/file_tools.h"

ESL_DEBUG_GROUP(sound)

namespace SoundEngine {

SoundPlaybackHandler::SoundPlaybackHandler(QObject* parent) : QObject(parent)
{
    ESL_ASSERT(Traits::isConsistent());
    // Chains the two overloads: emitting the signal with user data also raises the one without it,
    // so soundEngineUsed() emits once for both kinds of receiver.
    const bool connected =
        static_cast<bool>(connect(this, qOverload<SoundEngineResult, void*>(&SoundPlaybackHandler::playbackStarted),
                                  this, qOverload<SoundEngineResult>(&SoundPlaybackHandler::playbackStarted)));
    ESL_ASSERT(connected);
}

SoundPlaybackHandler::~SoundPlaybackHandler()
{
    if (_channel_info)
        stop();
}

void SoundPlaybackHandler::play(IChannelInfo* channel_info, unsigned volumePercents, void* userData)
{
    ESL_ASSERT(channel_info);
    // The previous sound must go first, since its stop() releases its use of the engine and clears
    // the user data that is about to be stored.
    if (_channel_info)
        stop();
    _channel_info.reset(channel_info);
    _volumePercents = volumePercents;
    _userData = userData;
    fmodSoundEngine* engine = soundEngineInstance();
    // Connected before use(), so that an answer given during that call is not missed.
    _usedConnection = connect(engine, &ISoundEngine::used, this, &SoundPlaybackHandler::soundEngineUsed);
    ESL_ASSERT(_usedConnection);
    engine->use();
}

void SoundPlaybackHandler::playUserSound(IUserSound* userSound, unsigned volumePercents, void* userData)
{
    play(new AmplifiedSoundUserChannelInfo(userSound), volumePercents, userData);
    // Holds because the stop() of a previous file has cleared its actions and name; otherwise this
    // sound's end would remove that file.
    ESL_ASSERT(_doneActions.none() && _fileName.isEmpty());
}

void SoundPlaybackHandler::playBuffer(SampleBuffer& buffer, unsigned volumePercents, void* userData)
{
    play(new SoundBufferChannelInfo(buffer), volumePercents, userData);
    ESL_ASSERT(_doneActions.none() && _fileName.isEmpty());
}

void SoundPlaybackHandler::playFile(const QString& fileName, unsigned volumePercents, void* userData)
{
    playFile(fileName, volumePercents, PlaybackDoneActions(), userData);
}

void SoundPlaybackHandler::playFile(const QString& fileName, unsigned volumePercents, PlaybackDoneActions doneActions,
                                    void* userData)
{
    play(new FileChannelInfo(fileName), volumePercents, userData);
    // Set after play(), because play() may stop an earlier file, and that stop() uses up and
    // clears these two fields.
    _doneActions = doneActions;
    _fileName = fileName;
}

void SoundPlaybackHandler::soundEngineUsed(SoundEngineResult result)
{
    // One request takes one answer. If the connection stayed, a later signal from the shared
    // engine would start the channel again.
    stopWaitingForEngine();
    // Copied because stop() clears the field, and the signal below needs the value after a failure
    // too.
    void* userData = _userData;
    if (result < 0)
        stop();
    else
    {
        ESL_ASSERT(_channel_info.get());
        // The gain is set before the channel starts, so it applies from the beginning. The result
        // is not checked: a buffer channel refuses any gain but 1.0 and still plays.
        _channel_info->setAmplification(amplificationForPercents(_volumePercents));
        const int played = _channel_info->play(channelVolumeForPercents(_volumePercents));
        if (played < 0)
        {
            result = played;
            stop();
        }
    }
    // Comes last, so a receiver sees the final state: after a failure the channel is gone and the
    // engine given back.
    emit playbackStarted(result, userData);
}

// A handler stopped (or replaced) while the engine was still opening must not
// be started by that opening's answer.
void SoundPlaybackHandler::stopWaitingForEngine()
{
    if (!_usedConnection)
        return;
    if (!disconnect(_usedConnection))
        qWarning("SoundPlaybackHandler: disconnect signal used(SoundEngine::SoundEngineResult) from slot "
                 "soundEngineUsed(SoundEngine::SoundEngineResult) failed\n");
    _usedConnection = QMetaObject::Connection();
}

int SoundPlaybackHandler::stop()
{
    if (!_channel_info)
    {
        ESL_DEBUG_PRINT(1, "SoundPlaybackHandler::stop(): already stopped\n");
        return -1;
    }
    stopWaitingForEngine();
    // Also reached when the engine has not answered yet. A buffer channel then returns -1, but the
    // rest of the teardown goes on regardless.
    const int result = _channel_info->stop();
    // The channel is destroyed while the engine is still held, and before applyDoneActions() may
    // remove the file it was playing.
    _channel_info.reset();
    soundEngineInstance()->release();
    _userData = nullptr;
    applyDoneActions();
    return result;
}

void SoundPlaybackHandler::applyDoneActions()
{
    if (_doneActions.test(pda_RemoveFile) && !_fileName.isEmpty())
        removeFile(_fileName);
    // Cleared whether or not a file was removed, so the actions of one sound cannot touch the
    // next.
    _doneActions.reset();
    _fileName.clear();
}

int SoundPlaybackHandler::pause()
{
    if (!_channel_info)
        return -1;
    const int result = _channel_info->pause();
    if (result == 0)
        emit playbackPaused();
    return result;
}

int SoundPlaybackHandler::resume()
{
    if (!_channel_info)
        return -1;
    const int result = _channel_info->resume();
    if (result == 0)
        emit playbackResumed();
    return result;
}

int SoundPlaybackHandler::pauseResume()
{
    // Paused is asked first, so a channel that counts as playing even while paused is resumed and
    // not paused again.
    if (isPaused())
        return resume();
    if (isPlaying())
        return pause();
    return -1;
}

int SoundPlaybackHandler::setVolume(unsigned volumePercents)
{
    // Stored before the channel is tried, so a sound still waiting for the engine starts with the
    // new volume in soundEngineUsed().
    _volumePercents = volumePercents;
    if (!_channel_info)
        return -1;
    const int result = _channel_info->setVolume(channelVolumeForPercents(volumePercents));
    // If the channel volume fails, the gain is left as it was and the first error is returned.
    if (result != 0)
        return result;
    return _channel_info->setAmplification(amplificationForPercents(volumePercents));
}

bool SoundPlaybackHandler::isPlaying()
{
    return _channel_info && _channel_info->isPlaying();
}

bool SoundPlaybackHandler::isPaused()
{
    return _channel_info && _channel_info->isPaused();
}

unsigned SoundPlaybackHandler::position()
{
    return _channel_info ? _channel_info->position() : 0;
}

int SoundPlaybackHandler::setPosition(unsigned position)
{
    return _channel_info ? _channel_info->setPosition(position) : -1;
}

unsigned SoundPlaybackHandler::soundLength()
{
    return _channel_info ? _channel_info->soundLength() : 0;
}

unsigned SoundPlaybackHandler::playingTimeMs()
{
    return _channel_info ? _channel_info->playingTimeMs() : 0;
}

int SoundPlaybackHandler::frequency()
{
    return _channel_info ? _channel_info->frequency() : 0;
}

int SoundPlaybackHandler::setFrequency(int frequency)
{
    return _channel_info ? _channel_info->setFrequency(frequency) : -1;
}

int SoundPlaybackHandler::volume()
{
    return _channel_info ? _channel_info->volume() : 0;
}

int SoundPlaybackHandler::driverCount()
{
    return soundEngineInstance()->driverCount();
}

} // namespace SoundEngine
