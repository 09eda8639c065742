// Recording from an input into a sample: the owner starts and stops it, the
// mixing thread moves what the input captured into the sample.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sound/output/sound_output_types.h"

namespace SoundOutput {

class Output;
class SoundCore;

class Recorder
{
public:
    Result start(Output& output, int driver, std::shared_ptr<SoundCore> sound, bool loop);
    Result stop(Output& output, int driver);
    void stopAny(Output& output);
    // The next frame to be written into the sample.
    Result position(int driver, unsigned* frames);
    bool isRecording(int driver);

    // Mixing thread.
    void pump(Output& output);

private:
    // Called with the mutex held.
    void finish(Output& output);

    std::mutex _mutex;
    int _driver = -1;
    std::shared_ptr<SoundCore> _sound;
    bool _loop = false;
    unsigned _position = 0;
    std::vector<int16_t> _captured;
};

} // namespace SoundOutput
