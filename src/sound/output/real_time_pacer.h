// Keeps an output that has no device clock of its own in step with real time:
// a block is due when the audio written before it would have been played.
#pragma once

#include <chrono>
#include <cstdint>

namespace SoundOutput {

class RealTimePacer
{
public:
    // Anchors the clock at now.
    void start(int rate);
    // Zero when the next block is due.
    std::chrono::nanoseconds timeUntilDue();
    void advance(unsigned frames);

private:
    typedef std::chrono::steady_clock Clock;

    Clock::time_point dueTime() const;

    Clock::time_point _start;
    uint64_t _frames = 0;
    int _rate = 48000;
};

} // namespace SoundOutput
