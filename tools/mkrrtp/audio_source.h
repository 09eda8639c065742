// Produces a direction's 8 kHz samples: read from a WAV file or generated as
// a tone or silence, fitted to a chosen duration.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "mkrrtp/capture_options.h"

class AudioSource
{
public:
    static constexpr int kSampleRate = 8000;

    // Generated audio lasts durationSeconds (default 5 s); a WAV file keeps its
    // own length unless a duration is given, which cuts it or pads it with
    // silence. Throws std::runtime_error for an unreadable file.
    static std::vector<int16_t> load(const AudioInput& input, std::optional<double> durationSeconds, int amplitude);

    static std::vector<int16_t> tone(double hz, int amplitude, size_t samples);
};
