// The "no sound" output: a real-time clock that takes the mixed audio and
// discards it, so positions advance and the end of a sound is noticed.
#pragma once

#include "sound/output/output.h"
#include "sound/output/real_time_pacer.h"

namespace SoundOutput {

class NoSoundOutput : public Output
{
public:
    int driverCount() override;
    std::string driverName(int index) override;
    Result open(int driver, const BufferSettings& buffers, MixFormat* format) override;
    std::chrono::nanoseconds timeUntilReady(bool lastBlockAudible) override;
    Result write(const float* samples, unsigned frames) override;
    void close() override;

private:
    RealTimePacer _pacer;
};

} // namespace SoundOutput
