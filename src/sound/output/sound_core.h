// The shared state behind a Sound handle: a user stream pulled through its
// read callback, a WAV file stream, or a sample held in memory.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sound/output/sound_output_types.h"

namespace SoundOutput {

class ChannelCore;
class SoundReader;

class SoundCore : public std::enable_shared_from_this<SoundCore>
{
public:
    enum class Kind
    {
        user_stream,
        file_stream,
        sample
    };

    static std::shared_ptr<SoundCore> newUserStream(const StreamInfo& info);
    static std::shared_ptr<SoundCore> newFileStream(const std::string& path, int channels, int frequency,
                                                    SampleFormat format, unsigned frames);
    static std::shared_ptr<SoundCore> newSample(SampleFormat format, int channels, int frequency, unsigned frames);

    Kind kind() const { return _kind; }
    unsigned id() const { return _id; }
    int channels() const { return _channels; }
    int frequency() const { return _frequency; }
    SampleFormat format() const { return _format; }
    // Zero for a user stream, whose length only its owner knows.
    unsigned lengthFrames() const { return _frames; }
    void* userData() const { return _stream.userData; }
    const std::string& path() const { return _path; }
    bool isReleased() const { return _released.load(std::memory_order_acquire); }

    std::unique_ptr<SoundReader> newReader();

    // A stream plays on one channel at a time; false when it already does.
    bool claimChannel(const std::shared_ptr<ChannelCore>& channel);

    // Stops every future read callback, waiting for one in progress.
    void release();

    // Runs the read callback unless the sound has been released.
    Result readStream(void* buffer, unsigned bytes);
    unsigned streamReadBytes() const { return _stream.readBytes; }

    // Sample data: a frame for the mixer, direct access for the owner and
    // the recorder. lock() and unlock() pair on the owner's thread.
    bool readFrame(unsigned frame, float* out);
    Result lock(unsigned offset, unsigned length, void** first, unsigned* firstLength, void** second,
                unsigned* secondLength);
    Result unlock();
    // Stores 16-bit frames at `position`, wrapping when `loop`; returns the
    // position after them. `full` tells that a one-time recording ran out of room.
    unsigned storeRecorded(unsigned position, const int16_t* samples, unsigned frames, bool loop, bool* full);

private:
    SoundCore(Kind kind, int channels, int frequency, SampleFormat format, unsigned frames);

    const Kind _kind;
    const unsigned _id;
    const int _channels;
    const int _frequency;
    const SampleFormat _format;
    const unsigned _frames;
    StreamInfo _stream;
    std::string _path;
    std::atomic<bool> _released{false};

    // Held around each read callback, so that release() waits for it.
    std::mutex _callbackMutex;

    std::mutex _channelMutex;
    std::weak_ptr<ChannelCore> _channel;

    std::recursive_mutex _dataMutex;
    int _lockDepth = 0;
    std::vector<uint8_t> _data;
};

} // namespace SoundOutput
