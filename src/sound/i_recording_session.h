// A recording into the sound layer's memory that its owner starts, stops and
// follows by the record position.
#pragma once

#include "sound/sound_engine_result.h"

namespace SoundEngine {

class IRecordingSession
{
public:
    virtual ~IRecordingSession();

    virtual SoundEngineResult record() = 0;
    virtual SoundEngineResult stop() = 0;
    // The current record position, in samples.
    virtual unsigned samples() = 0;
};

} // namespace SoundEngine
