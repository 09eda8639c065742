// The default audio device through PortAudio. The mixing thread fills a ring
// that the device's real-time callback drains without ever taking a lock.
#pragma once

#include <memory>
#include <vector>

#include "sound/output/output.h"
#include "sound/output/sample_ring.h"

typedef void PaStream;
struct PaStreamCallbackTimeInfo;

namespace SoundOutput {

class PortAudioOutput : public Output
{
public:
    PortAudioOutput();
    ~PortAudioOutput() override;
    PortAudioOutput(const PortAudioOutput&) = delete;
    PortAudioOutput& operator=(const PortAudioOutput&) = delete;

    // Driver 0 is the system's default output; the devices follow.
    int driverCount() override;
    std::string driverName(int index) override;
    Result open(int driver, const BufferSettings& buffers, MixFormat* format) override;
    std::chrono::nanoseconds timeUntilReady(bool lastBlockAudible) override;
    Result write(const float* samples, unsigned frames) override;
    void close() override;

    // Record driver 0 is the system's default input; the devices follow.
    int recordDriverCount() override;
    std::string recordDriverName(int index) override;
    Result startRecording(int driver, int rate, int channels) override;
    size_t readRecorded(int16_t* samples, size_t count) override;
    void stopRecording() override;

private:
    bool ensureInitialised();
    static std::vector<int> listDevices(bool input);
    static int playCallback(const void* input, void* output, unsigned long frames,
                            const PaStreamCallbackTimeInfo* timeInfo, unsigned long flags, void* self);
    static int recordCallback(const void* input, void* output, unsigned long frames,
                              const PaStreamCallbackTimeInfo* timeInfo, unsigned long flags, void* self);

    bool _initialised = false;
    std::vector<int> _outputDevices;
    std::vector<int> _inputDevices;

    PaStream* _playStream = nullptr;
    std::unique_ptr<SampleRing<float>> _playRing;
    int _channels = 0;
    unsigned _blockFrames = 0;
    std::chrono::nanoseconds _blockDuration{0};

    PaStream* _recordStream = nullptr;
    std::unique_ptr<SampleRing<int16_t>> _recordRing;
    int _recordChannels = 0;
};

} // namespace SoundOutput
