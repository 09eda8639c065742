/*
 * Streams a PCM WAV file as float frames through a buffer of up to 1024 frames. open() parses the
 * layout and passes the open handle to the reader, whose destructor closes it. _position counts
 * frames from the start of the data, while _offset and _filled are byte positions in the chunk;
 * next() and seek() must keep them in step with the file.
 */
#include "sound/output/wav_file_reader.h"

#include <cstdint>

#include "sound/output/sound_core.h"

namespace SoundOutput {

namespace {

const size_t chunk_frames = 1024;

// An empty sound for a file that went away between creation and play.
class EndedReader : public SoundReader
{
public:
    Fetch next(float*) override { return Fetch::end; }
    bool seek(uint64_t) override { return false; }
};

} // namespace

std::unique_ptr<SoundReader> WavFileReader::open(std::shared_ptr<SoundCore> sound)
{
    FILE* file = std::fopen(sound->path().c_str(), "rb");
    WavFileLayout layout;
    if (!file || WavFileLayout::read(file, &layout) != ok)
    {
        if (file)
            std::fclose(file);
        return std::make_unique<EndedReader>();
    }
    // WavFileLayout::read() left the file on the first sample, so the first refill() needs no
    // seek.
    return std::unique_ptr<SoundReader>(new WavFileReader(std::move(sound), file, layout));
}

WavFileReader::WavFileReader(std::shared_ptr<SoundCore> sound, FILE* file, const WavFileLayout& layout)
    : _sound(std::move(sound)), _file(file), _layout(layout), _chunk(chunk_frames * layout.frameBytes())
{}

WavFileReader::~WavFileReader()
{
    std::fclose(_file);
}

SoundReader::Fetch WavFileReader::next(float* frame)
{
    if (_sound->isReleased() || _position >= _layout.frames() || (_offset >= _filled && !refill()))
        return Fetch::end;
    const uint8_t* p = _chunk.data() + _offset;
    for (int c = 0; c < _layout.channels; ++c)
    {
        // 8-bit samples are unsigned around 128: 0 gives -1.0 and 128 gives 0.0.
        if (_layout.bits == 8)
            frame[c] = (static_cast<int>(p[c]) - 128) / 128.0f;
        else
            frame[c] = static_cast<int16_t>(p[2 * c] | (p[2 * c + 1] << 8)) / 32768.0f;
    }
    _offset += _layout.frameBytes();
    ++_position;
    return Fetch::frame;
}

bool WavFileReader::seek(uint64_t frame)
{
    if (frame > _layout.frames())
        frame = _layout.frames();
    if (std::fseek(_file, _layout.dataOffset + static_cast<long>(frame * _layout.frameBytes()), SEEK_SET) != 0)
        return false;
    _position = frame;
    // An empty chunk forces next() to read from the new file position instead of serving old
    // frames.
    _offset = _filled = 0;
    return true;
}

bool WavFileReader::refill()
{
    // Cannot wrap below zero, because next() checks _position against the frame count before it
    // calls refill().
    const size_t framesLeft = _layout.frames() - _position;
    const size_t wanted = std::min(framesLeft, chunk_frames) * _layout.frameBytes();
    const size_t got = std::fread(_chunk.data(), 1, wanted, _file);
    _offset = 0;
    // A short read is cut to whole frames: 1023 bytes of 4-byte frames count as 1020.
    _filled = got / _layout.frameBytes() * _layout.frameBytes();
    return _filled > 0;
}

} // namespace SoundOutput
