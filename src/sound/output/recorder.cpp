/*
 * Moves captured 16-bit audio from an Output into a SoundCore sample. The owner's start opens the
 * input at the sample's own rate and channel count and keeps the sample; each pump then drains the
 * input through _captured into it, until nothing is left, the sample is full or the sound is
 * released. A non-null _sound is what marks a recording as running, and _mutex guards the state
 * shared by the owner and the mixing thread.
 */
#include "sound/output/recorder.h"

#include "sound/output/output.h"
#include "sound/output/sound_core.h"

namespace SoundOutput {

namespace {
const size_t captured_frames_per_pull = 4096;
}

Result Recorder::start(Output& output, int driver, std::shared_ptr<SoundCore> sound, bool loop)
{
    std::lock_guard<std::mutex> guard(_mutex);
    if (driver < 0 || driver >= output.recordDriverCount())
        return err_no_driver;
    // One recording at a time: an earlier one ends here, even if opening the new input then fails.
    if (_sound)
        finish(output);
    const Result result = output.startRecording(driver, sound->frequency(), sound->channels());
    if (result != ok)
        return result;
    _driver = driver;
    _sound = std::move(sound);
    _loop = loop;
    _position = 0;
    // Sized in whole frames, so a stereo sample gets room for 8192 values per pull.
    _captured.resize(captured_frames_per_pull * _sound->channels());
    return ok;
}

Result Recorder::stop(Output& output, int driver)
{
    std::lock_guard<std::mutex> guard(_mutex);
    if (!_sound || driver != _driver)
        return err_record;
    finish(output);
    return ok;
}

void Recorder::stopAny(Output& output)
{
    std::lock_guard<std::mutex> guard(_mutex);
    if (_sound)
        finish(output);
}

Result Recorder::position(int driver, unsigned* frames)
{
    std::lock_guard<std::mutex> guard(_mutex);
    if (driver < 0)
        return err_no_driver;
    // After a stop the position where the recording ended stays readable.
    *frames = _position;
    return ok;
}

bool Recorder::isRecording(int driver)
{
    std::lock_guard<std::mutex> guard(_mutex);
    return _sound && driver == _driver;
}

void Recorder::pump(Output& output)
{
    std::lock_guard<std::mutex> guard(_mutex);
    if (!_sound)
        return;
    const int channels = _sound->channels();
    for (;;)
    {
        const size_t samples = output.readRecorded(_captured.data(), _captured.size());
        const unsigned frames = static_cast<unsigned>(samples / channels);
        if (frames == 0)
            return;
        bool full = false;
        _position = _sound->storeRecorded(_position, _captured.data(), frames, _loop, &full);
        // finish drops _sound, so the loop must not go round again after it.
        if (full || _sound->isReleased())
        {
            finish(output);
            return;
        }
    }
}

void Recorder::finish(Output& output)
{
    output.stopRecording();
    _sound.reset();
    _driver = -1;
}

} // namespace SoundOutput
