// The engine singleton keeps the output it was given at start-up for good;
// this one forwards to whichever output the running test chose, changed only
// while the engine is closed.
#pragma once

#include <memory>

#include "sound/output/output.h"

class SwitchableOutput : public SoundOutput::Output
{
public:
    static void select(std::unique_ptr<SoundOutput::Output> output);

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
    static SoundOutput::Output& current();
};
