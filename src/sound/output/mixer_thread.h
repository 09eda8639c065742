// The layer's own thread: waits until the output takes the next block, mixes
// it, hands it over and moves captured input into the recording.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "esl/esl_thread.h"
#include "sound/output/sound_output_types.h"

namespace SoundOutput {

class Mixer;
class Output;
class Recorder;

class MixerThread : public ESL_Thread
{
public:
    MixerThread(Output& output, Mixer& mixer, Recorder& recorder, const MixFormat& format, unsigned blockFrames);

protected:
    void execute() override;
    void signal_stop_hook() override;

private:
    // False when a stop was asked for while waiting.
    bool waitFor(std::chrono::nanoseconds delay);
    void mixAndWrite();

    Output& _output;
    Mixer& _mixer;
    Recorder& _recorder;
    const MixFormat _format;
    const unsigned _blockFrames;
    std::vector<float> _block;
    bool _lastBlockAudible = false;
    bool _writeFailed = false;

    std::mutex _waitMutex;
    std::condition_variable _wake;
    bool _stopRequested = false;
};

} // namespace SoundOutput
