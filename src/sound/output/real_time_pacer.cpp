#include "sound/output/real_time_pacer.h"

namespace SoundOutput {

namespace {
// A thread that fell this far behind (a suspended process, a loaded machine)
// starts afresh instead of racing through the backlog.
const std::chrono::milliseconds max_lag(200);
}

void RealTimePacer::start(int rate)
{
    _start = Clock::now();
    _frames = 0;
    _rate = rate > 0 ? rate : 48000;
}

std::chrono::nanoseconds RealTimePacer::timeUntilDue()
{
    const Clock::time_point now = Clock::now();
    const Clock::time_point due = dueTime();
    if (now - due > max_lag)
    {
        start(_rate);
        return std::chrono::nanoseconds(0);
    }
    return due > now ? std::chrono::duration_cast<std::chrono::nanoseconds>(due - now) : std::chrono::nanoseconds(0);
}

void RealTimePacer::advance(unsigned frames)
{
    _frames += frames;
}

RealTimePacer::Clock::time_point RealTimePacer::dueTime() const
{
    const uint64_t seconds = _frames / _rate;
    const uint64_t rest = _frames % _rate;
    return _start + std::chrono::seconds(seconds) + std::chrono::nanoseconds(rest * 1000000000ULL / _rate);
}

} // namespace SoundOutput
