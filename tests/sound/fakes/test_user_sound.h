// A user sound of known 16-bit samples, pulled like the WAV stream: data()
// delivers the next samples (silence-padded) and false once all are read.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sound/i_user_sound.h"

class TestUserSound : public SoundEngine::IUserSound
{
public:
    // `endless` repeats the samples for ever.
    explicit TestUserSound(std::vector<int16_t> samples, int channels = 1, bool endless = false);

    bool open() override;
    void close() override;
    unsigned bufferLength() override;
    bool data(void* buffer, unsigned bytes) override;
    unsigned long soundLength() override;
    unsigned long position() override;
    int setPosition(unsigned long position) override;
    int channels() override { return _channels; }
    int bitness() override { return 16; }
    bool isSigned() override { return true; }
    int frequency() override { return 8000; }

    bool failOpen = false;
    std::atomic<int> openCalls{0};
    std::atomic<int> closeCalls{0};
    std::atomic<int> dataCalls{0};
    // data() calls that delivered nothing: the layer has used up all before.
    std::atomic<int> failedReads{0};

private:
    const std::vector<int16_t> _samples;
    const int _channels;
    const bool _endless;
    std::mutex _mutex;
    unsigned long _position = 0; // in samples of all channels
};
