// A sound being played by the output layer. A handle: copies refer to the
// same channel; after stop() (or a close of the system) every call but
// isPlaying reports err_invalid_handle.
#pragma once

#include <memory>

#include "sound/output/sound_output_types.h"

namespace SoundOutput {

class ChannelCore;
class DSP;

class Channel
{
public:
    Channel() = default;
    explicit Channel(std::shared_ptr<ChannelCore> core);

    explicit operator bool() const { return _core != nullptr; }
    unsigned id() const;

    // Waits for a block being mixed: afterwards nothing of the channel runs.
    Result stop();
    // False once stopped or at the end of its sound; a paused channel plays.
    Result isPlaying(bool* playing) const;
    Result setPaused(bool paused);
    Result getPaused(bool* paused) const;
    // 0.0 (silent) to 1.0 (full).
    Result setVolume(float volume);
    Result getVolume(float* volume) const;
    // -1.0 (left) to 1.0 (right); 0.0 gives the sound in full on both sides.
    Result setPan(float pan);
    // Playback rate in Hz; starts at the sound's own.
    Result setFrequency(float frequency);
    Result getFrequency(float* frequency) const;
    // In the sound's own time; a user stream cannot be positioned here.
    Result setPosition(unsigned position, TimeUnit unit);
    Result getPosition(unsigned* position, TimeUnit unit) const;
    Result addDSP(const DSP& dsp);

private:
    // The core when the channel has not been stopped.
    ChannelCore* live() const;

    std::shared_ptr<ChannelCore> _core;
};

} // namespace SoundOutput
