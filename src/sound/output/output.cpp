/*
 * Converts the buffer length, counted at 48 kHz, to frames at another rate or to a time, and
 * supplies the recording defaults: no drivers, no samples and a refused start.
 */
#include "sound/output/output.h"

namespace SoundOutput {

namespace {
const unsigned reference_rate = 48000;
}

unsigned BufferSettings::framesPerBlock(int rate) const
{
    // Rounds down: 1024 at 44100 Hz gives 940 frames.
    const unsigned long long frames = static_cast<unsigned long long>(length) * rate / reference_rate;
    return frames > 0 ? static_cast<unsigned>(frames) : 1;
}

std::chrono::nanoseconds BufferSettings::blockDuration() const
{
    return std::chrono::nanoseconds(static_cast<long long>(length) * 1000000000LL / reference_rate);
}

Output::~Output() = default;

int Output::recordDriverCount()
{
    return 0;
}

std::string Output::recordDriverName(int)
{
    return std::string();
}

Result Output::startRecording(int, int, int)
{
    return err_record;
}

size_t Output::readRecorded(int16_t*, size_t)
{
    return 0;
}

void Output::stopRecording() {}

} // namespace SoundOutput
