/*
 * Serves a fixed list of samples as a user sound and counts the calls made on it. The read
 * position counts samples of all channels, while callers see it divided by the channel count. A
 * mutex guards it, so reading and seeking may happen on different threads.
 */
#include "fakes/test_user_sound.h"

#include <cstring>

TestUserSound::TestUserSound(std::vector<int16_t> samples, int channels, bool endless)
    : _samples(std::move(samples)), _channels(channels), _endless(endless)
{}

bool TestUserSound::open()
{
    ++openCalls;
    return !failOpen;
}

void TestUserSound::close()
{
    ++closeCalls;
}

unsigned TestUserSound::bufferLength()
{
    // A quarter second of 16-bit samples, as the WAV stream asks.
    return frequency() / 4 * 2 * _channels;
}

bool TestUserSound::data(void* buffer, unsigned bytes)
{
    ++dataCalls;
    std::lock_guard<std::mutex> guard(_mutex);
    int16_t* out = static_cast<int16_t*>(buffer);
    const unsigned long wanted = bytes / 2;
    // With 10 samples and reads of 16 bytes, the first gives 8 samples, the second 2 and 6 zeros,
    // and the third fails.
    if (!_endless && _position >= _samples.size())
    {
        ++failedReads;
        return false;
    }
    for (unsigned long i = 0; i < wanted; ++i)
    {
        if (_endless)
            out[i] = _samples[(_position++) % _samples.size()];
        else
            out[i] = _position < _samples.size() ? _samples[_position++] : 0;
    }
    return true;
}

unsigned long TestUserSound::soundLength()
{
    std::lock_guard<std::mutex> guard(_mutex);
    return _endless ? 0xFFFFFFFFUL : _samples.size() / _channels;
}

unsigned long TestUserSound::position()
{
    std::lock_guard<std::mutex> guard(_mutex);
    return _position / _channels;
}

int TestUserSound::setPosition(unsigned long position)
{
    std::lock_guard<std::mutex> guard(_mutex);
    // The very end is a valid position; the next data() then fails unless the sound is endless.
    if (position * _channels > _samples.size())
        return -1;
    _position = position * _channels;
    return 0;
}
