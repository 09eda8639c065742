// A sound of the output layer: a user stream, a file stream or a sample in
// memory. A handle: copies refer to the same sound, which lives until the
// last copy goes, but is unusable after release().
#pragma once

#include <memory>

#include "sound/output/sound_output_types.h"

namespace SoundOutput {

class SoundCore;

class Sound
{
public:
    Sound() = default;
    // For the layer itself.
    explicit Sound(std::shared_ptr<SoundCore> core);

    explicit operator bool() const { return _core != nullptr; }
    unsigned id() const;

    // Ends the channels playing it and, for a stream, waits for a read
    // callback in progress: afterwards the callback never runs again.
    Result release();

    // Zero for a user stream, whose length only its owner knows.
    Result getLength(unsigned* length, TimeUnit unit) const;
    Result getFormat(SampleFormat* format, int* channels, int* bits) const;
    Result getDefaults(float* frequency) const;
    void* userData() const;

    // Direct access to a sample's bytes; a range past the end continues at
    // the start in the second region. Pair every successful lock with unlock
    // on the same thread, and keep the time between them short: the mixer and
    // the recorder wait for it.
    Result lock(unsigned offset, unsigned length, void** first, unsigned* firstLength, void** second,
                unsigned* secondLength);
    Result unlock();

    const std::shared_ptr<SoundCore>& core() const { return _core; }

private:
    std::shared_ptr<SoundCore> _core;
};

} // namespace SoundOutput
