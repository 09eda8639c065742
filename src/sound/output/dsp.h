// A processing stage that a channel runs over its audio before volume and
// pan (the gain stage of the sound engine). A handle, like Sound.
#pragma once

#include <memory>

#include "sound/output/sound_output_types.h"

namespace SoundOutput {

class DSPCore;

class DSP
{
public:
    DSP() = default;
    explicit DSP(std::shared_ptr<DSPCore> core);

    explicit operator bool() const { return _core != nullptr; }
    unsigned id() const;

    // Takes the stage off its channel; once this returns its callback no
    // longer runs.
    Result remove();
    // Removes it and makes the handle unusable.
    Result release();
    void* userData() const;

    const std::shared_ptr<DSPCore>& core() const { return _core; }

private:
    std::shared_ptr<DSPCore> _core;
};

} // namespace SoundOutput
