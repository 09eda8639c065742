#include "sound/output/no_sound_output.h"

namespace SoundOutput {

namespace {
// Mono at a low rate: nothing is heard, so the mix only has to keep time.
const MixFormat no_sound_format = {8000, 1};
}

int NoSoundOutput::driverCount()
{
    return 1;
}

std::string NoSoundOutput::driverName(int index)
{
    return index == 0 ? "No sound" : std::string();
}

Result NoSoundOutput::open(int driver, const BufferSettings&, MixFormat* format)
{
    if (driver != 0)
        return err_no_driver;
    *format = no_sound_format;
    _pacer.start(no_sound_format.rate);
    return ok;
}

std::chrono::nanoseconds NoSoundOutput::timeUntilReady(bool)
{
    return _pacer.timeUntilDue();
}

Result NoSoundOutput::write(const float*, unsigned frames)
{
    _pacer.advance(frames);
    return ok;
}

void NoSoundOutput::close() {}

} // namespace SoundOutput
