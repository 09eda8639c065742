/*
 * Ties the output, mixer, recorder and mixing thread together behind one object. Settings are
 * taken while no mixing thread exists; init opens the output, learns its format and starts the
 * thread, and close undoes this in reverse dependency order. _mixerThread being non-null is the
 * whole test for being initialised. Sounds and stages can be created at any time, but playing and
 * starting a recording need init first.
 */
#include "sound/output/system.h"

#include <cstdio>
#include <new>

#include "esl/esl_exception.h"
#include "sound/output/channel_core.h"
#include "sound/output/dsp_core.h"
#include "sound/output/mixer_thread.h"
#include "sound/output/no_sound_output.h"
#include "sound/output/port_audio_output.h"
#include "sound/output/sound_core.h"
#include "sound/output/sound_reader.h"
#include "sound/output/wav_file_layout.h"

namespace SoundOutput {

namespace {
const int max_sound_channels = 8;
}

Result System::create(System** system)
{
    if (!system)
        return err_invalid_param;
    *system = new (std::nothrow) System;
    return *system ? ok : err_invalid_handle;
}

// The object comes from new in create and its destructor is private, so this is how a caller
// disposes of it; the pointer is dead afterwards.
Result System::release()
{
    delete this;
    return ok;
}

System::~System()
{
    close();
}

// Creates the default output on first use, so even asking for the driver count before init settles
// on PortAudioOutput until another is set.
Output& System::output()
{
    if (!_output)
        _output = std::make_unique<PortAudioOutput>();
    return *_output;
}

Result System::setOutput(OutputType type)
{
    // The mixing thread holds a reference to the current output, so it may be replaced only while
    // that thread does not exist.
    if (isInitialised())
        return err_initialised;
    if (type == OutputType::no_sound)
        _output = std::make_unique<NoSoundOutput>();
    else
        _output = std::make_unique<PortAudioOutput>();
    return ok;
}

Result System::setOutputBackend(std::unique_ptr<Output> output)
{
    if (isInitialised())
        return err_initialised;
    if (!output)
        return err_invalid_param;
    _output = std::move(output);
    return ok;
}

Result System::getNumDrivers(int* count)
{
    if (!count)
        return err_invalid_param;
    *count = output().driverCount();
    return ok;
}

Result System::getDriverName(int index, std::string* name)
{
    if (!name)
        return err_invalid_param;
    if (index < 0 || index >= output().driverCount())
        return err_no_driver;
    *name = output().driverName(index);
    return ok;
}

Result System::getDriver(int* index) const
{
    if (!index)
        return err_invalid_param;
    *index = _driver;
    return ok;
}

Result System::setDriver(int index)
{
    if (isInitialised())
        return err_initialised;
    // Checked against the output chosen at this moment, so choose the output before the driver.
    if (index < 0 || index >= output().driverCount())
        return err_no_driver;
    _driver = index;
    return ok;
}

Result System::setDSPBufferSize(unsigned length, int count)
{
    if (isInitialised())
        return err_initialised;
    if (length == 0 || count < 1)
        return err_invalid_param;
    _buffers.length = length;
    _buffers.count = count;
    return ok;
}

Result System::init(int maxChannels)
{
    if (isInitialised())
        return err_initialised;
    if (maxChannels < 1)
        return err_invalid_param;
    // The output may have been replaced since setDriver, leaving an index it does not have. An
    // output with no drivers fails here too, as 0 >= 0.
    if (_driver >= output().driverCount())
        return err_no_driver;
    // Must come before the thread is built: open fills in _format, whose rate decides the block
    // size.
    const Result opened = output().open(_driver, _buffers, &_format);
    if (opened != ok)
        return opened == err_no_driver ? err_no_driver : err_output_init;
    _mixer.setMaxChannels(maxChannels);
    try
    {
        _mixerThread =
            std::make_unique<MixerThread>(output(), _mixer, _recorder, _format, _buffers.framesPerBlock(_format.rate));
    }
    catch (const ESL_Exception&)
    {
        // The failed construction leaves _mixerThread null, so close() would do nothing; the
        // opened output has to be closed here.
        output().close();
        return err_output_init;
    }
    _mixerThread->start();
    return ok;
}

Result System::close()
{
    // Closing twice, or before init, succeeds without doing anything, which lets the destructor
    // call it unconditionally.
    if (!isInitialised())
        return ok;
    // The thread uses the output, mixer and recorder by reference, so it is joined before they are
    // stopped. The recorder in turn needs the output to end its input, so the output closes last.
    _mixerThread->stop_and_join();
    _mixerThread.reset();
    _mixer.stopAll();
    _recorder.stopAny(output());
    output().close();
    return ok;
}

Result System::getRecordNumDrivers(int* count)
{
    if (!count)
        return err_invalid_param;
    *count = output().recordDriverCount();
    return ok;
}

Result System::getRecordDriverName(int index, std::string* name)
{
    if (!name)
        return err_invalid_param;
    if (index < 0 || index >= output().recordDriverCount())
        return err_no_driver;
    *name = output().recordDriverName(index);
    return ok;
}

Result System::createStream(const StreamInfo& info, Sound* sound)
{
    if (!sound || !info.read || info.channels < 1 || info.channels > max_sound_channels || info.frequency <= 0)
        return err_invalid_param;
    // One read must hold at least a whole frame: 4 bytes for 16-bit stereo.
    if (info.readBytes < static_cast<unsigned>(info.channels * bytesPerSample(info.format)))
        return err_invalid_param;
    *sound = Sound(SoundCore::newUserStream(info));
    return ok;
}

Result System::createFileStream(const std::string& path, Sound* sound)
{
    if (!sound)
        return err_invalid_param;
    // Opened only to read the layout and closed again at once; the core keeps the path, from which
    // newReader later makes a reader for each playback.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return err_file;
    WavFileLayout layout;
    const Result result = WavFileLayout::read(file, &layout);
    std::fclose(file);
    if (result != ok)
        return result;
    const SampleFormat format = layout.bits == 8 ? SampleFormat::pcm8 : SampleFormat::pcm16;
    *sound = Sound(SoundCore::newFileStream(path, layout.channels, layout.frequency, format, layout.frames()));
    return ok;
}

Result System::createSound(SampleFormat format, int channels, int frequency, unsigned frames, Sound* sound)
{
    if (!sound || channels < 1 || channels > max_sound_channels || frequency <= 0 || frames == 0)
        return err_invalid_param;
    *sound = Sound(SoundCore::newSample(format, channels, frequency, frames));
    return ok;
}

Result System::createDSP(const DSPDescription& description, DSP* dsp)
{
    if (!dsp)
        return err_invalid_param;
    *dsp = DSP(std::make_shared<DSPCore>(description));
    return ok;
}

// Builds a channel with its own reader, claims the sound for it, then hands it to the mixer. The
// caller's channel is written only on success.
Result System::playSound(const Sound& sound, bool paused, Channel* channel)
{
    if (!channel)
        return err_invalid_param;
    if (!isInitialised())
        return err_not_initialised;
    if (!sound || sound.core()->isReleased())
        return err_invalid_handle;
    const std::shared_ptr<SoundCore>& core = sound.core();
    std::shared_ptr<ChannelCore> playing = std::make_shared<ChannelCore>(core, core->newReader(), paused);
    // Refuses a stream whose last claimed channel is still active; samples always pass.
    if (!core->claimChannel(playing))
        return err_busy;
    const Result result = _mixer.add(playing);
    if (result != ok)
    {
        // The stream already names this channel as its current one, so the channel is stopped when
        // the mixer does not take it.
        playing->stop();
        return result;
    }
    *channel = Channel(playing);
    return ok;
}

Result System::recordStart(int driver, const Sound& sound, bool loop)
{
    if (!isInitialised())
        return err_not_initialised;
    // Only memory samples can be recorded into, as streams have no data to store to.
    if (!sound || sound.core()->isReleased() || sound.core()->kind() != SoundCore::Kind::sample)
        return err_invalid_handle;
    return _recorder.start(output(), driver, sound.core(), loop);
}

Result System::recordStop(int driver)
{
    // Needs no check for init: with nothing being recorded, the recorder answers err_record.
    return _recorder.stop(output(), driver);
}

Result System::getRecordPosition(int driver, unsigned* frames)
{
    if (!frames)
        return err_invalid_param;
    // The recorder keeps a single position and rejects only negative drivers, so other indices all
    // read that same value.
    return _recorder.position(driver, frames);
}

Result System::isRecording(int driver, bool* recording)
{
    if (!recording)
        return err_invalid_param;
    *recording = _recorder.isRecording(driver);
    return ok;
}

} // namespace SoundOutput
