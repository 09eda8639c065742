/*
 * Wraps one AmplifiedSoundFileChannelInfo, kept only from a successful play() to the next stop().
 * play() creates it from the stored file name, and the other calls forward to it. With no channel,
 * commands return -1 and queries return a fixed neutral value. Settings such as volume or position
 * are not remembered here: made before play(), they fail with -1.
 */
#include "sound/file_channel_info.h"

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"

ESL_DEBUG_GROUP(sound)

namespace SoundEngine {

FileChannelInfo::FileChannelInfo(const QString& fileName) : _fileName(fileName) {}

FileChannelInfo::~FileChannelInfo() = default;

int FileChannelInfo::play(int volume)
{
    // A second play() needs a stop() first, even if the sound has run to its end, since nothing
    // else drops a channel that started.
    ESL_ASSERT(!_channel_info);
    _channel_info = std::make_unique<AmplifiedSoundFileChannelInfo>(_fileName);
    if (_channel_info->play(volume) < 0)
    {
        ESL_DEBUG_PRINT(0,
                        "FileChannelInfo::play(): Failed to play the file \"%s\" as any of supported sound/music file "
                        "types\n",
                        _fileName.toLocal8Bit().constData());
        // Dropping the failed channel lets play() be called again without tripping the assertion
        // above.
        _channel_info.reset();
        return -1;
    }
    return 0;
}

int FileChannelInfo::stop()
{
    if (!_channel_info)
        return -1;
    const int result = _channel_info->stop();
    // The result is taken before the channel is destroyed. The channel goes even when its own
    // stop() failed, so a second stop() returns -1.
    _channel_info.reset();
    return result;
}

int FileChannelInfo::pause()
{
    return _channel_info ? _channel_info->pause() : -1;
}

int FileChannelInfo::resume()
{
    return _channel_info ? _channel_info->resume() : -1;
}

bool FileChannelInfo::isPlaying()
{
    return _channel_info && _channel_info->isPlaying();
}

bool FileChannelInfo::isPaused()
{
    return _channel_info && _channel_info->isPaused();
}

unsigned FileChannelInfo::soundLength()
{
    return _channel_info ? _channel_info->soundLength() : 0;
}

unsigned FileChannelInfo::position()
{
    return _channel_info ? _channel_info->position() : 0;
}

int FileChannelInfo::setPosition(unsigned position)
{
    return _channel_info ? _channel_info->setPosition(position) : -1;
}

unsigned FileChannelInfo::playingTimeMs()
{
    return _channel_info ? _channel_info->playingTimeMs() : 0;
}

int FileChannelInfo::frequency()
{
    return _channel_info ? _channel_info->frequency() : 0;
}

int FileChannelInfo::setFrequency(int frequency)
{
    return _channel_info ? _channel_info->setFrequency(frequency) : -1;
}

int FileChannelInfo::volume()
{
    return _channel_info ? _channel_info->volume() : 0;
}

int FileChannelInfo::setVolume(int volume)
{
    return _channel_info ? _channel_info->setVolume(volume) : -1;
}

double FileChannelInfo::amplification()
{
    // Without a channel the answer is a ratio of 1.0, not 0 as in the other numeric queries.
    return _channel_info ? _channel_info->amplification() : 1.0;
}

int FileChannelInfo::setAmplification(double ratio)
{
    return _channel_info ? _channel_info->setAmplification(ratio) : -1;
}

} // namespace SoundEngine
