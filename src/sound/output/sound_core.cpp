/*
 * Holds what the handles, channels and recorder share about one sound, and makes the reader that
 * suits its kind. Three mutexes split the work: _callbackMutex covers the user's read callback,
 * _channelMutex the channel claim, and _dataMutex the sample bytes. The released flag is set with
 * the callback and data mutexes held, and is tested again under the relevant one before a callback
 * runs or a sample frame is read or stored.
 */
#include "sound/output/sound_core.h"

#include <algorithm>
#include <cstring>

#include "sound/output/channel_core.h"
#include "sound/output/sample_reader.h"
#include "sound/output/sound.h"
#include "sound/output/user_stream_reader.h"
#include "sound/output/wav_file_reader.h"

namespace SoundOutput {

namespace {
// Counting starts at 1 because an empty Sound reports id 0.
std::atomic<unsigned> next_sound_id{1};
}

SoundCore::SoundCore(Kind kind, int channels, int frequency, SampleFormat format, unsigned frames)
    : _kind(kind), _id(next_sound_id++), _channels(channels), _frequency(frequency), _format(format), _frames(frames)
{}

std::shared_ptr<SoundCore> SoundCore::newUserStream(const StreamInfo& info)
{
    // The constructor is private, which rules out make_shared; a shared_ptr must own the core from
    // the start for shared_from_this to work.
    std::shared_ptr<SoundCore> core(new SoundCore(Kind::user_stream, info.channels, info.frequency, info.format, 0));
    core->_stream = info;
    return core;
}

std::shared_ptr<SoundCore> SoundCore::newFileStream(const std::string& path, int channels, int frequency,
                                                    SampleFormat format, unsigned frames)
{
    std::shared_ptr<SoundCore> core(new SoundCore(Kind::file_stream, channels, frequency, format, frames));
    core->_path = path;
    return core;
}

std::shared_ptr<SoundCore> SoundCore::newSample(SampleFormat format, int channels, int frequency, unsigned frames)
{
    std::shared_ptr<SoundCore> core(new SoundCore(Kind::sample, channels, frequency, format, frames));
    // Zero is silence in both signed formats. Widening to size_t first keeps the byte count from
    // overflowing 32 bits.
    core->_data.assign(static_cast<size_t>(frames) * channels * bytesPerSample(format), 0);
    return core;
}

std::unique_ptr<SoundReader> SoundCore::newReader()
{
    switch (_kind)
    {
    case Kind::user_stream: return std::make_unique<UserStreamReader>(shared_from_this());
    case Kind::file_stream: return WavFileReader::open(shared_from_this());
    case Kind::sample: break;
    }
    return std::make_unique<SampleReader>(shared_from_this());
}

// Samples may play on many channels at once, so they skip the claim. For streams, only a weak
// reference is kept: a channel that has gone or is no longer active gives way to the new one.
bool SoundCore::claimChannel(const std::shared_ptr<ChannelCore>& channel)
{
    if (_kind == Kind::sample)
        return true;
    std::lock_guard<std::mutex> guard(_channelMutex);
    const std::shared_ptr<ChannelCore> current = _channel.lock();
    if (current && current->isActive())
        return false;
    _channel = channel;
    return true;
}

void SoundCore::release()
{
    // Waits for a running callback and for a lock() held on another thread. It must not be called
    // from inside the read callback, as _callbackMutex is not recursive.
    std::lock_guard<std::mutex> callbackGuard(_callbackMutex);
    std::lock_guard<std::recursive_mutex> dataGuard(_dataMutex);
    _released.store(true, std::memory_order_release);
}

Result SoundCore::readStream(void* buffer, unsigned bytes)
{
    std::lock_guard<std::mutex> guard(_callbackMutex);
    if (isReleased() || !_stream.read)
        return err_invalid_handle;
    // The callback runs with _callbackMutex held, which is what makes release() wait for it. The
    // temporary handle shares ownership of this core.
    return _stream.read(Sound(shared_from_this()), buffer, bytes);
}

bool SoundCore::readFrame(unsigned frame, float* out)
{
    std::lock_guard<std::recursive_mutex> guard(_dataMutex);
    if (isReleased() || frame >= _frames)
        return false;
    const int sampleBytes = bytesPerSample(_format);
    // Frames are interleaved: frame 3 of a stereo 16-bit sample starts at byte 3 * 2 * 2 = 12.
    const uint8_t* p = _data.data() + static_cast<size_t>(frame) * _channels * sampleBytes;
    for (int c = 0; c < _channels; ++c)
        out[c] = sampleToFloat(p + c * sampleBytes, _format);
    return true;
}

Result SoundCore::lock(unsigned offset, unsigned length, void** first, unsigned* firstLength, void** second,
                       unsigned* secondLength)
{
    if (_kind != Kind::sample || isReleased())
        return err_invalid_handle;
    if (offset >= _data.size() || length == 0)
        return err_invalid_param;
    // Stays locked after a successful return, until unlock(); the parameter checks come first so
    // that a failed call leaves nothing held.
    _dataMutex.lock();
    ++_lockDepth;
    // A range that runs past the end continues at the start, as in a loop.
    const unsigned size = static_cast<unsigned>(_data.size());
    // With 100 bytes, offset 80 and length 50, the first region gets 20 bytes and the second 30
    // from the start. A length of 300 is cut to 100, so the regions never overlap.
    const unsigned wanted = std::min(length, size);
    const unsigned head = std::min(wanted, size - offset);
    *first = _data.data() + offset;
    *firstLength = head;
    if (second)
        *second = wanted > head ? _data.data() : nullptr;
    if (secondLength)
        *secondLength = wanted - head;
    return ok;
}

Result SoundCore::unlock()
{
    // The guard adds a level to the recursive mutex just to examine _lockDepth; the explicit
    // unlock below gives back the level that lock() kept.
    std::lock_guard<std::recursive_mutex> guard(_dataMutex);
    if (_lockDepth == 0)
        return err_invalid_param;
    --_lockDepth;
    _dataMutex.unlock();
    return ok;
}

unsigned SoundCore::storeRecorded(unsigned position, const int16_t* samples, unsigned frames, bool loop, bool* full)
{
    std::lock_guard<std::recursive_mutex> guard(_dataMutex);
    *full = false;
    if (isReleased() || _frames == 0)
        return position;
    const int sampleBytes = bytesPerSample(_format);
    for (unsigned f = 0; f < frames; ++f)
    {
        // Handles a block that crosses the end: 10 frames stored at 95 of 100 fill 95 to 99, then
        // go to 0 to 4 when looping and return 5. Otherwise the last 5 are dropped and 100 is
        // returned.
        if (position >= _frames)
        {
            if (!loop)
            {
                *full = true;
                return position;
            }
            position = 0;
        }
        uint8_t* p = _data.data() + static_cast<size_t>(position) * _channels * sampleBytes;
        for (int c = 0; c < _channels; ++c)
        {
            const int16_t value = samples[static_cast<size_t>(f) * _channels + c];
            // Keeps the high byte, so 12800 becomes 50.
            if (_format == SampleFormat::pcm8)
                p[c] = static_cast<uint8_t>(static_cast<int8_t>(value >> 8));
            else
                std::memcpy(p + 2 * c, &value, 2);
        }
        ++position;
    }
    // Also settles a block that stops exactly at the end, so a looping position stays below
    // _frames and a one-time recording reports full at once.
    if (position >= _frames)
    {
        if (loop)
            position = 0;
        else
            *full = true;
    }
    return position;
}

} // namespace SoundOutput
