/*
 * Plays a memory sample by asking SoundCore for one frame after another.
 */
#include "sound/output/sample_reader.h"

#include "sound/output/sound_core.h"

namespace SoundOutput {

SampleReader::SampleReader(std::shared_ptr<SoundCore> sound) : _sound(std::move(sound)) {}

SoundReader::Fetch SampleReader::next(float* frame)
{
    // The 64-bit position is compared before it is narrowed, so a seek beyond 32 bits ends the
    // sound instead of wrapping to an early frame.
    if (_position >= _sound->lengthFrames() || !_sound->readFrame(static_cast<unsigned>(_position), frame))
        return Fetch::end;
    ++_position;
    return Fetch::frame;
}

bool SampleReader::seek(uint64_t frame)
{
    _position = frame;
    return true;
}

} // namespace SoundOutput
