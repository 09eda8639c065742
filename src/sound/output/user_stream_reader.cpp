/*
 * Hands out one float frame at a time from a chunk that the sound's stream read fills. next()
 * decodes the frame at _offset and calls refill() once _offset reaches _filled. After a failed
 * read _starved blocks further reads until beginBlock() clears it, so beginBlock() has to run
 * before each block.
 */
#include "sound/output/user_stream_reader.h"

#include <algorithm>

#include "sound/output/sound_core.h"

namespace SoundOutput {

UserStreamReader::UserStreamReader(std::shared_ptr<SoundCore> sound)
    : _sound(std::move(sound)), _frameBytes(_sound->channels() * bytesPerSample(_sound->format()))
{
    // Whole frames only; System::createStream made sure there is at least one.
    _chunk.resize(_sound->streamReadBytes() / _frameBytes * _frameBytes);
}

SoundReader::Fetch UserStreamReader::next(float* frame)
{
    if (_offset >= _filled && !refill())
    {
        // A failed read ends the stream only when the sound is released; otherwise the caller gets
        // a zeroed frame and can ask again.
        if (_sound->isReleased())
            return Fetch::end;
        std::fill(frame, frame + _sound->channels(), 0.0f);
        return Fetch::silence;
    }
    const int sampleBytes = bytesPerSample(_sound->format());
    for (int c = 0; c < _sound->channels(); ++c)
        frame[c] = sampleToFloat(_chunk.data() + _offset + c * sampleBytes, _sound->format());
    _offset += _frameBytes;
    return Fetch::frame;
}

void UserStreamReader::beginBlock()
{
    _starved = false;
}

bool UserStreamReader::seek(uint64_t)
{
    return false;
}

bool UserStreamReader::refill()
{
    if (_starved)
        return false;
    if (_sound->readStream(_chunk.data(), static_cast<unsigned>(_chunk.size())) != ok)
    {
        _starved = true;
        return false;
    }
    _offset = 0;
    _filled = _chunk.size();
    return true;
}

} // namespace SoundOutput
