/*
 * Sets up the shared engine for the sound tests and reads back what they write. The engine is
 * initialised once with a switchable output, and its retries queue in a manual clock until a test
 * fires them.
 */
#include "sound_test_support.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "fakes/switchable_output.h"
#include "common/temp_folder.h"

fmodSoundEngine::RetryScheduler ManualRetryClock::scheduler()
{
    // The scheduler shares the lists, not the clock object, so it may outlive the clock.
    auto actions = _actions;
    auto lastDelay = _lastDelayMs;
    return [actions, lastDelay](int delayMs, std::function<void()> action) {
        *lastDelay = delayMs;
        actions->push_back(std::move(action));
    };
}

bool ManualRetryClock::fire()
{
    if (_actions->empty())
        return false;
    std::function<void()> action = _actions->front();
    // Removed before it runs, since an action may schedule another retry into this vector.
    _actions->erase(_actions->begin());
    action();
    return true;
}

ManualRetryClock& testEngineClock()
{
    static ManualRetryClock clock;
    return clock;
}

fmodSoundEngine* testEngine(std::unique_ptr<SoundOutput::Output> output)
{
    fmodSoundEngine* engine = soundEngineInstance();
    if (!engine->instance())
    {
        engine->setOutputFactory([](SoundOutput::OutputType) { return std::make_unique<SwitchableOutput>(); });
        engine->setRetryScheduler(testEngineClock().scheduler());
        int id = -1;
        engine->initEngine(48000, 128, &id);
    }
    // Null keeps the output selected before.
    if (output)
        SwitchableOutput::select(std::move(output));
    return engine;
}

std::vector<int16_t> readWavSamples(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses stop this from declaring a function.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples;
    // An odd last byte is dropped.
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return samples;
}

std::string temporaryPath(const std::string& name)
{
    return temporary_root() + "/pemtor_sound_test_" + std::to_string(::getpid()) + "_" + name;
}
