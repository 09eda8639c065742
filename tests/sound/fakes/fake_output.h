// An output whose drivers and failures a test chooses: a given number of
// output drivers, opens that fail a given number of times, and record
// drivers that capture a rising ramp. Delivers blocks in real time.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "sound/output/output.h"
#include "sound/output/real_time_pacer.h"

// Shared with the test, which keeps looking after the output is handed over.
struct FakeOutputState
{
    int drivers = 1;
    int recordDrivers = 0;
    int failingOpens = 0;
    // When not negative, the drivers vanish after this many count queries
    // (a device unplugged while the engine opens).
    int countsBeforeVanishing = -1;
    int opens = 0;
    int closes = 0;
    // Blocks written: the mixer is done with each of them.
    std::atomic<int> writes{0};
    // Frames written, in all.
    std::atomic<long> frames{0};
};

class FakeOutput : public SoundOutput::Output
{
public:
    explicit FakeOutput(std::shared_ptr<FakeOutputState> state);

    int driverCount() override;
    std::string driverName(int index) override;
    SoundOutput::Result open(int driver, const SoundOutput::BufferSettings& buffers,
                             SoundOutput::MixFormat* format) override;
    std::chrono::nanoseconds timeUntilReady(bool lastBlockAudible) override;
    SoundOutput::Result write(const float* samples, unsigned frames) override;
    void close() override;

    int recordDriverCount() override;
    std::string recordDriverName(int index) override;
    SoundOutput::Result startRecording(int driver, int rate, int channels) override;
    size_t readRecorded(int16_t* samples, size_t count) override;
    void stopRecording() override;

private:
    const std::shared_ptr<FakeOutputState> _state;
    SoundOutput::RealTimePacer _pacer;
    // The ramp: every captured sample is one more than the one before.
    int16_t _nextCaptured = 1;
    size_t _capturedLeft = 0;
};
