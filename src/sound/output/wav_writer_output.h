// An output that writes what would have been played into a 16-bit PCM WAV
// file, in real time or as fast as the sources deliver; for tests and tools.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "sound/output/output.h"
#include "sound/output/real_time_pacer.h"

namespace SoundOutput {

class WavWriterOutput : public Output
{
public:
    enum class Pacing
    {
        real_time,
        // Blocks that carry sound are written at once; silent ones (nothing
        // playing, paused, or a source with nothing to give) in real time,
        // so an idle system does not fill the disk.
        as_fast_as_possible
    };

    // Each open() starts the file afresh; close() completes its header.
    WavWriterOutput(const std::string& path, MixFormat format, Pacing pacing);
    ~WavWriterOutput() override;

    int driverCount() override;
    std::string driverName(int index) override;
    Result open(int driver, const BufferSettings& buffers, MixFormat* format) override;
    std::chrono::nanoseconds timeUntilReady(bool lastBlockAudible) override;
    Result write(const float* samples, unsigned frames) override;
    void close() override;

private:
    bool writeHeader(uint32_t dataBytes);

    const std::string _path;
    const MixFormat _format;
    const Pacing _pacing;
    RealTimePacer _pacer;
    FILE* _file = nullptr;
    uint64_t _dataBytes = 0;
};

} // namespace SoundOutput
