/*
 * Owns one sound of the output system and turns its results into plain ints. alloc() creates the
 * sound through the engine's system; the query and lock methods assert that it exists and forward
 * to it until release() or the destructor gives it up. ScopedLock ties lock() and unlock() to a
 * scope.
 */
#include "sound/sample_buffer.h"

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "sound/fmod_sound_engine.h"
#include "sound/output/system.h"

ESL_DEBUG_GROUP(sound)

namespace SoundEngine {

SampleBuffer::~SampleBuffer()
{
    if (isAllocated())
        release();
}

int SampleBuffer::alloc(unsigned samples, int bits, int channels, int frequency)
{
    // The old sound goes first, so after a failed alloc() the buffer is unallocated and no longer
    // holds the earlier sound.
    if (isAllocated())
        release();
    SoundOutput::System* system = soundEngineInstance()->instance();
    const SoundOutput::SampleFormat format =
        bits == 8 ? SoundOutput::SampleFormat::pcm8 : SoundOutput::SampleFormat::pcm16;
    SoundOutput::Sound created;
    if (!system || system->createSound(format, channels, frequency, samples, &created) != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(0, "SampleBuffer::alloc(): Failed FMOD_System_CreateSound()\n");
        return -1;
    }
    _sound = created;
    return 0;
}

int SampleBuffer::release()
{
    if (!isAllocated())
        return -1;
    const SoundOutput::Result result = _sound.release();
    // The handle is dropped even when the release fails, so isAllocated() is false afterwards and
    // a second release() returns -1.
    _sound = SoundOutput::Sound();
    return result == SoundOutput::ok ? 0 : -1;
}

bool SampleBuffer::isAllocated() const
{
    return static_cast<bool>(_sound);
}

unsigned SampleBuffer::samples()
{
    ESL_ASSERT(isAllocated());
    unsigned length = 0;
    if (_sound.getLength(&length, SoundOutput::TimeUnit::pcm) != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(0, "SampleBuffer::samples(): Failed FMOD_Sound_GetLength(%p)\n",
                        static_cast<const void*>(_sound.core().get()));
        // A failed query reads as an empty buffer, since the unsigned result has no room for the
        // -1 the other getters use.
        return 0;
    }
    return length;
}

// Returns -1 on failure, which saveRecordingAsWav() rejects together with other values that are
// not 8 or 16.
int SampleBuffer::bits()
{
    ESL_ASSERT(isAllocated());
    int bits = 0;
    return _sound.getFormat(nullptr, nullptr, &bits) == SoundOutput::ok ? bits : -1;
}

int SampleBuffer::channels()
{
    ESL_ASSERT(isAllocated());
    int channels = 0;
    return _sound.getFormat(nullptr, &channels, nullptr) == SoundOutput::ok ? channels : -1;
}

int SampleBuffer::frequency()
{
    ESL_ASSERT(isAllocated());
    float frequency = 0.0f;
    return _sound.getDefaults(&frequency) == SoundOutput::ok ? static_cast<int>(frequency) : -1;
}

int SampleBuffer::lock(unsigned offset, unsigned length, void** first, unsigned* firstLength, void** second,
                       unsigned* secondLength)
{
    ESL_ASSERT(isAllocated());
    return _sound.lock(offset, length, first, firstLength, second, secondLength) == SoundOutput::ok ? 0 : -1;
}

int SampleBuffer::unlock()
{
    ESL_ASSERT(isAllocated());
    return _sound.unlock() == SoundOutput::ok ? 0 : -1;
}

// A failed lock is only remembered in _locked, so callers must check isLocked() before they use
// first(); the destructor then skips unlock().
SampleBuffer::ScopedLock::ScopedLock(SampleBuffer& buffer, unsigned offset, unsigned length) : _buffer(buffer)
{
    _locked = _buffer.lock(offset, length, &_first, &_firstLength, &_second, &_secondLength) == 0;
}

SampleBuffer::ScopedLock::~ScopedLock()
{
    if (_locked)
        _buffer.unlock();
}

} // namespace SoundEngine
