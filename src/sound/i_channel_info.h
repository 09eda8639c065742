// One playing sound inside the output layer, as the playback handler sees it.
// Results are 0 for success and negative for failure; volume is 0..255.
#pragma once

namespace SoundEngine {

class IChannelInfo
{
public:
    virtual ~IChannelInfo();

    virtual int play(int volume) = 0;
    virtual int pause() = 0;
    virtual int resume() = 0;
    virtual int stop() = 0;
    virtual bool isPlaying() = 0;
    virtual bool isPaused() = 0;
    // Milliseconds, or samples for a user sound.
    virtual unsigned soundLength() = 0;
    virtual unsigned position() = 0;
    virtual int setPosition(unsigned position) = 0;
    virtual unsigned playingTimeMs() = 0;
    virtual int frequency() = 0;
    virtual int setFrequency(int frequency) = 0;
    virtual int volume() = 0;
    virtual int setVolume(int volume) = 0;
    virtual double amplification() = 0;
    virtual int setAmplification(double ratio) = 0;
};

} // namespace SoundEngine
