// One way of delivering the mixed audio: a device, a file or nowhere. The
// system mixes blocks on its own thread and hands each to its output.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sound/output/sound_output_types.h"

namespace SoundOutput {

// The DSP buffer size: blocks of `length` frames at 48 kHz (the same duration
// at any other rate), up to `count` of them queued in a device.
struct BufferSettings
{
    unsigned length = 1024;
    int count = 4;

    unsigned framesPerBlock(int rate) const;
    std::chrono::nanoseconds blockDuration() const;
};

class Output
{
public:
    virtual ~Output();

    virtual int driverCount() = 0;
    virtual std::string driverName(int index) = 0;

    // Opens a driver and says the format of the blocks it takes.
    virtual Result open(int driver, const BufferSettings& buffers, MixFormat* format) = 0;
    // How long the mixer should wait before the next block; zero when the
    // output takes one now. `lastBlockAudible` tells whether the block
    // written last carried sound from any source.
    virtual std::chrono::nanoseconds timeUntilReady(bool lastBlockAudible) = 0;
    // One block of interleaved samples in the format given by open().
    virtual Result write(const float* samples, unsigned frames) = 0;
    virtual void close() = 0;

    // Recording: outputs without inputs keep these defaults.
    virtual int recordDriverCount();
    virtual std::string recordDriverName(int index);
    // Captures 16-bit interleaved frames at the given rate and channel count.
    virtual Result startRecording(int driver, int rate, int channels);
    // Takes up to `count` captured samples (not frames); never waits.
    virtual size_t readRecorded(int16_t* samples, size_t count);
    virtual void stopRecording();
};

} // namespace SoundOutput
