// Saves the start of a sample buffer as a PCM WAV file: how a finished
// recording leaves the sound layer.
#pragma once

#include <QString>

#include "sound/sample_buffer.h"
#include "sound/sound_engine_result.h"

namespace SoundEngine {

// The first `samples` samples (negative counts as none, at most the buffer's)
// in the buffer's own format; 0 or -1.
SoundEngineResult saveRecordingAsWav(SampleBuffer& buffer, long samples, const QString& fileName);

} // namespace SoundEngine
