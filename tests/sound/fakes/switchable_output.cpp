/*
 * Forwards sound output calls to one output held for the whole process, which is silent until a
 * test selects another. The output is looked up anew on each call, so a selection takes effect at
 * once for every SwitchableOutput.
 */
#include "fakes/switchable_output.h"

#include "sound/output/no_sound_output.h"

namespace {
std::unique_ptr<SoundOutput::Output>& selected()
{
    // Created on first use, so it does not depend on the order in which static objects are set up.
    static std::unique_ptr<SoundOutput::Output> output = std::make_unique<SoundOutput::NoSoundOutput>();
    return output;
}
} // namespace

void SwitchableOutput::select(std::unique_ptr<SoundOutput::Output> output)
{
    // This destroys the previous output. The new one must not be null, because current()
    // dereferences it, and a switch between open() and close() would send the close to an output
    // that was never opened.
    selected() = std::move(output);
}

SoundOutput::Output& SwitchableOutput::current()
{
    return *selected();
}

int SwitchableOutput::driverCount()
{
    return current().driverCount();
}

std::string SwitchableOutput::driverName(int index)
{
    return current().driverName(index);
}

SoundOutput::Result SwitchableOutput::open(int driver, const SoundOutput::BufferSettings& buffers,
                                           SoundOutput::MixFormat* format)
{
    return current().open(driver, buffers, format);
}

std::chrono::nanoseconds SwitchableOutput::timeUntilReady(bool lastBlockAudible)
{
    return current().timeUntilReady(lastBlockAudible);
}

SoundOutput::Result SwitchableOutput::write(const float* samples, unsigned frames)
{
    return current().write(samples, frames);
}

void SwitchableOutput::close()
{
    current().close();
}

int SwitchableOutput::recordDriverCount()
{
    return current().recordDriverCount();
}

std::string SwitchableOutput::recordDriverName(int index)
{
    return current().recordDriverName(index);
}

SoundOutput::Result SwitchableOutput::startRecording(int driver, int rate, int channels)
{
    return current().startRecording(driver, rate, channels);
}

size_t SwitchableOutput::readRecorded(int16_t* samples, size_t count)
{
    return current().readRecorded(samples, count);
}

void SwitchableOutput::stopRecording()
{
    current().stopRecording();
}
