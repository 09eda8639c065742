/*
 * Runs the mixing loop: ask the output how long to wait, sleep or mix and write one block, then
 * let the recorder collect input. Whether the last block was audible feeds into the next question
 * to the output. A stop request ends the loop between blocks, never inside one.
 */
#include "sound/output/mixer_thread.h"

#include "esl/esl_debug_group.h"
#include "sound/output/mixer.h"
#include "sound/output/output.h"
#include "sound/output/recorder.h"

ESL_DEBUG_GROUP(sound_output)

namespace SoundOutput {

MixerThread::MixerThread(Output& output, Mixer& mixer, Recorder& recorder, const MixFormat& format,
                         unsigned blockFrames)
    : ESL_Thread("SoundMixer"), _output(output), _mixer(mixer), _recorder(recorder), _format(format),
      _blockFrames(blockFrames), _block(static_cast<size_t>(blockFrames) * format.channels)
{}

void MixerThread::execute()
{
    for (;;)
    {
        const std::chrono::nanoseconds delay = _output.timeUntilReady(_lastBlockAudible);
        if (delay.count() > 0)
        {
            if (!waitFor(delay))
                return;
            // Asks the output again, since the wait may have been only part of the time needed.
            continue;
        }
        // Without this check an output that is ready every time would keep the loop from seeing a
        // stop.
        if (!waitFor(std::chrono::nanoseconds(0)))
            return;
        mixAndWrite();
        _recorder.pump(_output);
    }
}

void MixerThread::signal_stop_hook()
{
    // Setting the flag under the mutex keeps the wake-up from falling between the waiter's test
    // and its sleep.
    std::lock_guard<std::mutex> guard(_waitMutex);
    _stopRequested = true;
    _wake.notify_all();
}

bool MixerThread::waitFor(std::chrono::nanoseconds delay)
{
    std::unique_lock<std::mutex> lock(_waitMutex);
    if (delay.count() > 0)
        _wake.wait_for(lock, delay, [this] { return _stopRequested; });
    return !_stopRequested;
}

void MixerThread::mixAndWrite()
{
    _lastBlockAudible = _mixer.mix(_block.data(), _blockFrames, _format);
    const Result result = _output.write(_block.data(), _blockFrames);
    // One line per failure run, not one per block.
    if (result != ok && !_writeFailed)
        ESL_DEBUG_PRINT(0, "SoundOutput::MixerThread::mixAndWrite(): the output failed to take a block - %i\n",
                        static_cast<int>(result));
    _writeFailed = result != ok;
}

} // namespace SoundOutput
