/*
 * Produces one channel's share of each mix block. mixInto() holds _mixMutex while render() pulls
 * frames from the reader through prime(), advance() and fetch() and resamples them into _work,
 * runDSPs() passes _work through the stages, and addToMix() adds it to the output with volume and
 * pan. Calls that change the reader or the stages take the same mutex, while volume, pan and
 * frequency are atomics read once per block. DSP callbacks run with the mutex held, so they must
 * not stop, pause or seek their own channel.
 */
#include "sound/output/channel_core.h"

#include <algorithm>

#include "sound/output/dsp_core.h"
#include "sound/output/sound_core.h"
#include "sound/output/sound_reader.h"

namespace SoundOutput {

namespace {
std::atomic<unsigned> next_channel_id{1};
}

ChannelCore::ChannelCore(std::shared_ptr<SoundCore> sound, std::unique_ptr<SoundReader> reader, bool paused)
    : _sound(std::move(sound)), _id(next_channel_id++), _channels(_sound->channels()), _paused(paused),
      _frequency(static_cast<float>(_sound->frequency())), _reader(std::move(reader)), _previous(_channels, 0.0f),
      _next(_channels, 0.0f)
{}

// Defined here because destroying the unique_ptr needs the complete SoundReader, which the header
// only declares.
ChannelCore::~ChannelCore() = default;

Result ChannelCore::stop()
{
    std::lock_guard<std::mutex> guard(_mixMutex);
    if (_stopped.exchange(true, std::memory_order_acq_rel))
        return err_invalid_handle;
    return ok;
}

void ChannelCore::setPaused(bool paused)
{
    std::lock_guard<std::mutex> guard(_mixMutex);
    _paused.store(paused, std::memory_order_release);
}

bool ChannelCore::isActive() const
{
    return !_stopped.load(std::memory_order_acquire) && !_ended.load(std::memory_order_acquire);
}

void ChannelCore::setVolume(float volume)
{
    _volume.store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_release);
}

void ChannelCore::setPan(float pan)
{
    _pan.store(std::clamp(pan, -1.0f, 1.0f), std::memory_order_release);
}

Result ChannelCore::setFrequency(float frequency)
{
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(frequency > 0.0f))
        return err_invalid_param;
    _frequency.store(frequency, std::memory_order_release);
    return ok;
}

Result ChannelCore::setPosition(uint64_t frame)
{
    std::lock_guard<std::mutex> guard(_mixMutex);
    if (!_reader->seek(frame))
        return err_invalid_param;
    // The two buffered frames belong to the old position, so the next render() must fetch a new
    // pair.
    _primed = false;
    _ended.store(false, std::memory_order_release);
    _position.store(frame, std::memory_order_release);
    return ok;
}

Result ChannelCore::insertDSP(std::shared_ptr<DSPCore> dsp)
{
    std::lock_guard<std::mutex> guard(_mixMutex);
    if (_stopped.load(std::memory_order_acquire))
        return err_invalid_handle;
    _dsps.push_back(std::move(dsp));
    return ok;
}

void ChannelCore::eraseDSP(const DSPCore* dsp)
{
    std::lock_guard<std::mutex> guard(_mixMutex);
    _dsps.erase(
        std::remove_if(_dsps.begin(), _dsps.end(), [dsp](const std::shared_ptr<DSPCore>& d) { return d.get() == dsp; }),
        _dsps.end());
}

bool ChannelCore::mixInto(float* out, unsigned frames, const MixFormat& format)
{
    std::lock_guard<std::mutex> guard(_mixMutex);
    if (!isActive() || isPaused())
        return false;
    _audible = false;
    _reader->beginBlock();
    render(frames, format.rate);
    runDSPs(frames);
    addToMix(out, frames, format);
    return _audible;
}

void ChannelCore::prime()
{
    _previousSlot = fetch(_previous.data());
    _nextSlot = fetch(_next.data());
    _fraction = 0.0;
    _primed = true;
    if (_previousSlot == Slot::none)
        _ended.store(true, std::memory_order_release);
}

void ChannelCore::advance()
{
    // A frame counts as played when it leaves _previous; silence is not counted. With three real
    // frames from position 0, prime() loads two, and three advances bring the position to 3 and
    // set _ended.
    if (_previousSlot == Slot::real)
        _position.fetch_add(1, std::memory_order_acq_rel);
    _previous.swap(_next);
    _previousSlot = _nextSlot;
    if (_previousSlot == Slot::none)
    {
        _ended.store(true, std::memory_order_release);
        return;
    }
    _nextSlot = fetch(_next.data());
}

ChannelCore::Slot ChannelCore::fetch(float* frame)
{
    switch (_reader->next(frame))
    {
    case SoundReader::Fetch::frame: _audible = true; return Slot::real;
    case SoundReader::Fetch::silence: return Slot::silence;
    case SoundReader::Fetch::end: break;
    }
    // Past the end, zeros let the last frame ramp down to silence instead of towards stale
    // samples.
    std::fill(frame, frame + _channels, 0.0f);
    return Slot::none;
}

// Linear interpolation from the channel's frequency to the mix rate; at equal
// rates every output frame is exactly a frame of the sound.
void ChannelCore::render(unsigned frames, int rate)
{
    _work.assign(static_cast<size_t>(frames) * _channels, 0.0f);
    if (!_primed)
        prime();
    const double step = frequency() / rate;
    for (unsigned i = 0; i < frames && isActive(); ++i)
    {
        // Advancing waits until another output frame is needed, and the remainder carries into the
        // next block. At equal rates a first block of 1024 frames advances 1023 times and leaves
        // _fraction at 1.0; at 96000 into 48000 each further frame advances twice.
        while (_fraction >= 1.0 && isActive())
        {
            advance();
            _fraction -= 1.0;
        }
        if (!isActive())
            break;
        const float t = static_cast<float>(_fraction);
        for (int c = 0; c < _channels; ++c)
            _work[static_cast<size_t>(i) * _channels + c] = _previous[c] + (_next[c] - _previous[c]) * t;
        _fraction += step;
    }
}

void ChannelCore::runDSPs(unsigned frames)
{
    _stage.resize(_work.size());
    for (const std::shared_ptr<DSPCore>& dsp : _dsps)
    {
        dsp->process(_work.data(), _stage.data(), frames, _channels);
        // The result becomes the next stage's input, so _work holds the final audio however many
        // stages there are.
        _work.swap(_stage);
    }
}

void ChannelCore::addToMix(float* out, unsigned frames, const MixFormat& format) const
{
    const float gain = volume();
    const float pan = _pan.load(std::memory_order_acquire);
    // Panning only lowers the opposite side: volume 0.8 and pan 0.5 give left 0.4 and right 0.8.
    const float left = gain * (pan > 0.0f ? 1.0f - pan : 1.0f);
    const float right = gain * (pan < 0.0f ? 1.0f + pan : 1.0f);
    const int outChannels = format.channels;
    for (unsigned i = 0; i < frames; ++i)
    {
        const float* in = &_work[static_cast<size_t>(i) * _channels];
        float* o = out + static_cast<size_t>(i) * outChannels;
        if (outChannels == 1)
        {
            float sum = 0.0f;
            for (int c = 0; c < _channels; ++c)
                sum += in[c];
            // A mono output gets the average of the sound's channels, and pan plays no part.
            o[0] += sum / _channels * gain;
        }
        else
        {
            o[0] += in[0] * left;
            o[1] += in[_channels > 1 ? 1 : 0] * right;
        }
    }
}

} // namespace SoundOutput
