// A sound output for the first-sound benchmarks: it passes everything to the
// real output and notes when sound first arrives.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "sound/output/output.h"

// Passes each call on to the wrapped output, so playback runs as it would without the probe, while
// write() looks for the first non-zero sample. A measuring thread calls reset(), starts a sound,
// polls heard() and then reads heardAt().
class ProbeOutput : public SoundOutput::Output
{
public:
    using Clock = std::chrono::steady_clock;

    explicit ProbeOutput(std::unique_ptr<SoundOutput::Output> inner) : _inner(std::move(inner)) {}

    int driverCount() override { return _inner->driverCount(); }
    std::string driverName(int index) override { return _inner->driverName(index); }
    SoundOutput::Result open(int driver, const SoundOutput::BufferSettings& buffers,
                             SoundOutput::MixFormat* format) override
    {
        const SoundOutput::Result result = _inner->open(driver, buffers, format);
        _channels = format->channels;
        return result;
    }
    std::chrono::nanoseconds timeUntilReady(bool audible) override { return _inner->timeUntilReady(audible); }
    SoundOutput::Result write(const float* samples, unsigned frames) override
    {
        // Once sound has been heard, the flag ends the test before the scan. The samples of all
        // channels are scanned, so 1024 stereo frames mean 2048 floats.
        if (!_heard.load() && std::any_of(samples, samples + frames * static_cast<unsigned>(_channels),
                                          [](float s) { return s != 0.0f; }))
        {
            // The time is stored before the flag, so a thread that sees heard() true also sees
            // this time.
            _heardAt = Clock::now();
            _heard.store(true);
        }
        return _inner->write(samples, frames);
    }
    void close() override { _inner->close(); }

    void reset() { _heard.store(false); }
    bool heard() const { return _heard.load(); }
    Clock::time_point heardAt() const { return _heardAt; }

private:
    std::unique_ptr<SoundOutput::Output> _inner;
    int _channels = 1;
    std::atomic<bool> _heard{false};
    Clock::time_point _heardAt;
};
