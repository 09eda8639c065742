// A sound held in the output layer's memory: what the recording handler
// records into and plays back.
#pragma once

#include "sound/output/sound.h"

namespace SoundEngine {

class SampleBuffer
{
public:
    SampleBuffer() = default;
    ~SampleBuffer();
    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;

    // Releases any previous sound, then makes a silent one; 0 or -1.
    int alloc(unsigned samples, int bits, int channels, int frequency);
    // 0, or -1 when nothing is allocated.
    int release();
    bool isAllocated() const;

    unsigned samples();
    int bits();
    int channels();
    int frequency();
    // Byte ranges; a range past the end continues at the start in the second region.
    int lock(unsigned offset, unsigned length, void** first, unsigned* firstLength, void** second,
             unsigned* secondLength);
    int unlock();

    const SoundOutput::Sound& sound() const { return _sound; }

    // Locks a range for its lifetime; unlocks only what it locked.
    class ScopedLock
    {
    public:
        ScopedLock(SampleBuffer& buffer, unsigned offset, unsigned length);
        ~ScopedLock();
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;

        bool isLocked() const { return _locked; }
        void* first() const { return _first; }
        unsigned firstLength() const { return _firstLength; }
        void* second() const { return _second; }
        unsigned secondLength() const { return _secondLength; }

    private:
        SampleBuffer& _buffer;
        bool _locked = false;
        void* _first = nullptr;
        unsigned _firstLength = 0;
        void* _second = nullptr;
        unsigned _secondLength = 0;
    };

private:
    SoundOutput::Sound _sound;
};

} // namespace SoundEngine
