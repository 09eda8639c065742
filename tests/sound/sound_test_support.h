// What several sound tests share: the engine singleton set up for tests, a
// manual retry clock, waiting for a condition, and reading written WAV files.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/wait_until.h"
#include "sound/fmod_sound_engine.h"
#include "sound/output/output.h"

// Runs the retries the engine asked for, in place of its one-second timer.
class ManualRetryClock
{
public:
    fmodSoundEngine::RetryScheduler scheduler();
    int pending() const { return static_cast<int>(_actions->size()); }
    int lastDelayMs() const { return *_lastDelayMs; }
    // Runs the oldest pending retry; false when none is pending.
    bool fire();

private:
    std::shared_ptr<std::vector<std::function<void()>>> _actions =
        std::make_shared<std::vector<std::function<void()>>>();
    std::shared_ptr<int> _lastDelayMs = std::make_shared<int>(0);
};

// The singleton engine, initialised once with a switchable output and the
// shared manual clock; the output may be changed while the engine is closed.
fmodSoundEngine* testEngine(std::unique_ptr<SoundOutput::Output> output);
ManualRetryClock& testEngineClock();

// The 16-bit samples of a PCM WAV file with a 44-byte header.
std::vector<int16_t> readWavSamples(const std::string& path);
std::string temporaryPath(const std::string& name);
