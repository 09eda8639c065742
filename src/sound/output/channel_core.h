// The shared state behind a Channel handle: one sound being played, with its
// pause, volume, pan, frequency, position and processing stages. The owner
// changes it from its thread; the mixer renders it block by block.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sound/output/sound_output_types.h"

namespace SoundOutput {

class DSPCore;
class SoundCore;
class SoundReader;

class ChannelCore : public std::enable_shared_from_this<ChannelCore>
{
public:
    ChannelCore(std::shared_ptr<SoundCore> sound, std::unique_ptr<SoundReader> reader, bool paused);
    ~ChannelCore();

    unsigned id() const { return _id; }
    const std::shared_ptr<SoundCore>& sound() const { return _sound; }

    // Owner side. stop() waits for a block being mixed, so afterwards no
    // callback of this channel runs any more.
    Result stop();
    bool isStopped() const { return _stopped.load(std::memory_order_acquire); }
    // Neither stopped nor at the end of its sound.
    bool isActive() const;
    // Waits for a block being mixed, as stop() does: once a pause returns,
    // the position holds.
    void setPaused(bool paused);
    bool isPaused() const { return _paused.load(std::memory_order_acquire); }
    void setVolume(float volume);
    float volume() const { return _volume.load(std::memory_order_acquire); }
    void setPan(float pan);
    Result setFrequency(float frequency);
    float frequency() const { return _frequency.load(std::memory_order_acquire); }
    Result setPosition(uint64_t frame);
    uint64_t position() const { return _position.load(std::memory_order_acquire); }

    Result insertDSP(std::shared_ptr<DSPCore> dsp);
    void eraseDSP(const DSPCore* dsp);

    // Mixing thread: adds the next `frames` frames into `out`; true when the
    // sound delivered any of its own frames.
    bool mixInto(float* out, unsigned frames, const MixFormat& format);

private:
    enum class Slot
    {
        real,
        silence,
        none
    };

    void prime();
    void advance();
    Slot fetch(float* frame);
    void render(unsigned frames, int rate);
    void runDSPs(unsigned frames);
    void addToMix(float* out, unsigned frames, const MixFormat& format) const;

    const std::shared_ptr<SoundCore> _sound;
    const unsigned _id;
    const int _channels;

    std::atomic<bool> _stopped{false};
    std::atomic<bool> _ended{false};
    std::atomic<bool> _paused;
    std::atomic<float> _volume{1.0f};
    std::atomic<float> _pan{0.0f};
    std::atomic<float> _frequency;
    std::atomic<uint64_t> _position{0};

    // Held while a block is mixed and by every change of what is mixed.
    std::mutex _mixMutex;
    std::unique_ptr<SoundReader> _reader;
    std::vector<std::shared_ptr<DSPCore>> _dsps;
    // The resampler: the output lies between the previous and the next frame.
    std::vector<float> _previous;
    std::vector<float> _next;
    Slot _previousSlot = Slot::none;
    Slot _nextSlot = Slot::none;
    double _fraction = 0.0;
    bool _primed = false;
    bool _audible = false;
    std::vector<float> _work;
    std::vector<float> _stage;
};

} // namespace SoundOutput
