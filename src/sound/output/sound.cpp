/*
 * Forwards a handle's calls to the SoundCore it shares with its copies. An empty handle is
 * answered here, without touching the core, and the length, format and default queries also refuse
 * a released sound. id and userData keep working after release, as the core lives on while a
 * handle holds it.
 */
#include "sound/output/sound.h"

#include "sound/output/sound_core.h"

namespace SoundOutput {

Sound::Sound(std::shared_ptr<SoundCore> core) : _core(std::move(core)) {}

unsigned Sound::id() const
{
    return _core ? _core->id() : 0;
}

Result Sound::release()
{
    // A second release, through this handle or a copy, reports err_invalid_handle.
    if (!_core || _core->isReleased())
        return err_invalid_handle;
    _core->release();
    return ok;
}

Result Sound::getLength(unsigned* length, TimeUnit unit) const
{
    if (!_core || _core->isReleased() || !length)
        return err_invalid_handle;
    const unsigned long long frames = _core->lengthFrames();
    switch (unit)
    {
    // The 64-bit product keeps frames * 1000 from overflowing: 22050 frames at 44100 Hz give 500
    // ms.
    case TimeUnit::ms: *length = static_cast<unsigned>(frames * 1000 / _core->frequency()); break;
    case TimeUnit::pcm: *length = static_cast<unsigned>(frames); break;
    case TimeUnit::pcm_bytes:
        *length = static_cast<unsigned>(frames * _core->channels() * bytesPerSample(_core->format()));
        break;
    }
    return ok;
}

Result Sound::getFormat(SampleFormat* format, int* channels, int* bits) const
{
    if (!_core || _core->isReleased())
        return err_invalid_handle;
    if (format)
        *format = _core->format();
    if (channels)
        *channels = _core->channels();
    if (bits)
        *bits = 8 * bytesPerSample(_core->format());
    return ok;
}

Result Sound::getDefaults(float* frequency) const
{
    if (!_core || _core->isReleased() || !frequency)
        return err_invalid_handle;
    *frequency = static_cast<float>(_core->frequency());
    return ok;
}

void* Sound::userData() const
{
    return _core ? _core->userData() : nullptr;
}

Result Sound::lock(unsigned offset, unsigned length, void** first, unsigned* firstLength, void** second,
                   unsigned* secondLength)
{
    if (!_core || !first || !firstLength)
        return err_invalid_handle;
    return _core->lock(offset, length, first, firstLength, second, secondLength);
}

// Release is not checked, so a lock taken before release can still be given back.
Result Sound::unlock()
{
    return _core ? _core->unlock() : err_invalid_handle;
}

} // namespace SoundOutput
