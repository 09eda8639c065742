// The output layer's entry point: chooses and opens an output, creates
// sounds, stages and channels, mixes what plays on its own thread, and
// records from an input. Every call but the callbacks comes from one thread.
#pragma once

#include <memory>
#include <string>

#include "sound/output/channel.h"
#include "sound/output/dsp.h"
#include "sound/output/mixer.h"
#include "sound/output/output.h"
#include "sound/output/recorder.h"
#include "sound/output/sound.h"

namespace SoundOutput {

class MixerThread;

class System
{
public:
    static Result create(System** system);
    // Closes the system and deletes it.
    Result release();

    // The output, chosen before init; the default device unless told otherwise.
    Result setOutput(OutputType type);
    // An output of the caller's own (a WAV writer, a test double).
    Result setOutputBackend(std::unique_ptr<Output> output);

    Result getNumDrivers(int* count);
    Result getDriverName(int index, std::string* name);
    Result getDriver(int* index) const;
    Result setDriver(int index);
    // Blocks of `length` frames at 48 kHz (the same duration at the output's
    // rate), `count` of them queued in a device.
    Result setDSPBufferSize(unsigned length, int count);

    // Opens the chosen driver and starts mixing; up to `maxChannels` play at once.
    Result init(int maxChannels);
    // Stops every channel and recording and closes the output.
    Result close();
    bool isInitialised() const { return _mixerThread != nullptr; }
    // The format the output takes; meaningful after init.
    MixFormat mixFormat() const { return _format; }

    Result getRecordNumDrivers(int* count);
    Result getRecordDriverName(int index, std::string* name);

    // A stream pulled through info.read from the mixing thread.
    Result createStream(const StreamInfo& info, Sound* sound);
    // A stream of an 8- or 16-bit PCM WAV file.
    Result createFileStream(const std::string& path, Sound* sound);
    // A silent sample of `frames` frames in memory, to record into or play.
    Result createSound(SampleFormat format, int channels, int frequency, unsigned frames, Sound* sound);
    Result createDSP(const DSPDescription& description, DSP* dsp);
    Result playSound(const Sound& sound, bool paused, Channel* channel);

    // Records into a sample in its format, wrapping round when `loop`.
    Result recordStart(int driver, const Sound& sound, bool loop);
    Result recordStop(int driver);
    Result getRecordPosition(int driver, unsigned* frames);
    Result isRecording(int driver, bool* recording);

private:
    System() = default;
    ~System();
    Output& output();

    std::unique_ptr<Output> _output;
    int _driver = 0;
    BufferSettings _buffers;
    MixFormat _format;
    Mixer _mixer;
    Recorder _recorder;
    std::unique_ptr<MixerThread> _mixerThread;
};

} // namespace SoundOutput
