/*
 * Implements the channel handle as checks around a shared ChannelCore, which does the work. id(),
 * stop() and isPlaying() use the core directly and so still reach a stopped one. The other public
 * calls go through live(), whose null for an empty handle or a stopped channel becomes
 * err_invalid_handle. Positions are converted between the caller's unit and the core's frames on
 * the way in and out.
 */
#include "sound/output/channel.h"

#include "sound/output/channel_core.h"
#include "sound/output/dsp.h"
#include "sound/output/dsp_core.h"
#include "sound/output/sound_core.h"

namespace SoundOutput {

namespace {

uint64_t toFrames(unsigned position, TimeUnit unit, const SoundCore& sound)
{
    switch (unit)
    {
    // At 44100 Hz, 500 ms is frame 22050. The product starts from a 64-bit value because 100000 ms
    // at that rate gives 4410000000, more than 32 bits hold.
    case TimeUnit::ms: return static_cast<uint64_t>(position) * sound.frequency() / 1000;
    case TimeUnit::pcm: break;
    // Rounds down to a whole frame: in 16-bit stereo a frame has 4 bytes, so byte 10 lies in frame
    // 2.
    case TimeUnit::pcm_bytes: return position / (sound.channels() * bytesPerSample(sound.format()));
    }
    return position;
}

unsigned fromFrames(uint64_t frames, TimeUnit unit, const SoundCore& sound)
{
    switch (unit)
    {
    // Multiplying before dividing keeps the precision; the rest is cut off, so 22050 frames at
    // 44100 Hz give 500 ms and a single frame gives 0.
    case TimeUnit::ms: return static_cast<unsigned>(frames * 1000 / sound.frequency());
    case TimeUnit::pcm: break;
    case TimeUnit::pcm_bytes: return static_cast<unsigned>(frames * sound.channels() * bytesPerSample(sound.format()));
    }
    return static_cast<unsigned>(frames);
}

} // namespace

Channel::Channel(std::shared_ptr<ChannelCore> core) : _core(std::move(core)) {}

unsigned Channel::id() const
{
    return _core ? _core->id() : 0;
}

ChannelCore* Channel::live() const
{
    // The bare pointer stays valid as long as this handle holds _core. Null covers both an empty
    // handle and a stopped channel.
    return _core && !_core->isStopped() ? _core.get() : nullptr;
}

Result Channel::stop()
{
    return _core ? _core->stop() : err_invalid_handle;
}

Result Channel::isPlaying(bool* playing) const
{
    if (!_core || !playing)
        return err_invalid_handle;
    *playing = _core->isActive();
    return ok;
}

Result Channel::setPaused(bool paused)
{
    ChannelCore* core = live();
    if (!core)
        return err_invalid_handle;
    core->setPaused(paused);
    return ok;
}

Result Channel::getPaused(bool* paused) const
{
    ChannelCore* core = live();
    if (!core || !paused)
        return err_invalid_handle;
    *paused = core->isPaused();
    return ok;
}

Result Channel::setVolume(float volume)
{
    ChannelCore* core = live();
    if (!core)
        return err_invalid_handle;
    core->setVolume(volume);
    return ok;
}

Result Channel::getVolume(float* volume) const
{
    ChannelCore* core = live();
    if (!core || !volume)
        return err_invalid_handle;
    *volume = core->volume();
    return ok;
}

Result Channel::setPan(float pan)
{
    ChannelCore* core = live();
    if (!core)
        return err_invalid_handle;
    core->setPan(pan);
    return ok;
}

Result Channel::setFrequency(float frequency)
{
    ChannelCore* core = live();
    return core ? core->setFrequency(frequency) : err_invalid_handle;
}

Result Channel::getFrequency(float* frequency) const
{
    ChannelCore* core = live();
    if (!core || !frequency)
        return err_invalid_handle;
    *frequency = core->frequency();
    return ok;
}

Result Channel::setPosition(unsigned position, TimeUnit unit)
{
    ChannelCore* core = live();
    return core ? core->setPosition(toFrames(position, unit, *core->sound())) : err_invalid_handle;
}

// Time is counted at the sound's own rate, not the one set by setFrequency(): 8000 frames of an
// 8000 Hz sound are 1000 ms even when it plays faster.
Result Channel::getPosition(unsigned* position, TimeUnit unit) const
{
    ChannelCore* core = live();
    if (!core || !position)
        return err_invalid_handle;
    *position = fromFrames(core->position(), unit, *core->sound());
    return ok;
}

Result Channel::addDSP(const DSP& dsp)
{
    ChannelCore* core = live();
    if (!core || !dsp)
        return err_invalid_handle;
    // Passes the shared pointer, not the bare one from live(), which serves only for the check.
    return dsp.core()->attachTo(_core);
}

} // namespace SoundOutput
