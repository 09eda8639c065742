/*
 * Supplies the samples of one direction by synthesising a sine or silence or by reading a WAV
 * file, with lengths in seconds turned into sample counts at 8000 per second.
 */
#include "mkrrtp/audio_source.h"

#include <cmath>
#include <numbers>

#include "mkrrtp/wav_reader.h"

namespace {

size_t samplesFor(double seconds)
{
    return static_cast<size_t>(std::llround(seconds * AudioSource::kSampleRate));
}

} // namespace

std::vector<int16_t> AudioSource::tone(double hz, int amplitude, size_t samples)
{
    std::vector<int16_t> out(samples);
    // Phase advance per sample in radians; 1000 Hz gives an eighth of a turn, so a cycle takes 8
    // samples.
    const double step = 2 * std::numbers::pi * hz / kSampleRate;
    for (size_t i = 0; i < samples; ++i)
    {
        out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(step * static_cast<double>(i))));
    }
    return out;
}

std::vector<int16_t> AudioSource::load(const AudioInput& input, std::optional<double> durationSeconds, int amplitude)
{
    const size_t generated = samplesFor(durationSeconds.value_or(CaptureOptions::kDefaultGeneratedSeconds));
    switch (input.kind)
    {
    case AudioInput::Kind::kTone: return tone(input.toneHz, amplitude, generated);
    case AudioInput::Kind::kSilence: return std::vector<int16_t>(generated);
    case AudioInput::Kind::kWavFile:
    {
        std::vector<int16_t> samples = WavReader::read(input.wavPath);
        // Without a duration, generated holds the default length, which must not cut or pad a
        // file.
        if (durationSeconds)
            samples.resize(generated);
        return samples;
    }
    case AudioInput::Kind::kNone: break;
    }
    return {};
}
