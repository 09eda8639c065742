/*
 * Plays and records through PortAudio streams, each joined to the mixing side by a ring of
 * samples. write() fills the play ring and playCallback() drains it; recordCallback() fills the
 * record ring and readRecorded() drains it. The callbacks use the rings and channel counts without
 * checking them, so these are set before a stream starts and the rings are freed only after it is
 * closed. PortAudio is initialised on first need.
 */
#include "sound/output/port_audio_output.h"

#include <algorithm>
#include <cstring>

#include <portaudio.h>

namespace SoundOutput {

namespace {
// The device mix is at most stereo; a mono device gets mono.
const int max_play_channels = 2;
// Seconds of captured audio the ring holds between two pulls of the mixer.
const int record_ring_seconds = 1;
}

PortAudioOutput::PortAudioOutput() = default;

PortAudioOutput::~PortAudioOutput()
{
    // Both streams must be closed before Pa_Terminate(), which is called only to match a
    // successful Pa_Initialize().
    close();
    stopRecording();
    if (_initialised)
        Pa_Terminate();
}

bool PortAudioOutput::ensureInitialised()
{
    if (_initialised)
        return true;
    // A failure leaves _initialised false, so the next call tries again.
    if (Pa_Initialize() != paNoError)
        return false;
    _initialised = true;
    // The lists are built once, and driver numbers are indexes into them, not PortAudio device
    // numbers.
    _outputDevices = listDevices(false);
    _inputDevices = listDevices(true);
    return true;
}

std::vector<int> PortAudioOutput::listDevices(bool input)
{
    std::vector<int> devices;
    const PaDeviceIndex defaultDevice = input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
    if (defaultDevice == paNoDevice)
        return devices;
    // The default device goes first to be driver 0 and appears again in the loop under its own
    // entry. With devices 0, 1 and 2 usable and 1 the default, the list is 1, 0, 1, 2.
    devices.push_back(defaultDevice);
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i)
    {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info && (input ? info->maxInputChannels : info->maxOutputChannels) > 0)
            devices.push_back(i);
    }
    return devices;
}

int PortAudioOutput::driverCount()
{
    return ensureInitialised() ? static_cast<int>(_outputDevices.size()) : 0;
}

std::string PortAudioOutput::driverName(int index)
{
    if (!ensureInitialised() || index < 0 || index >= static_cast<int>(_outputDevices.size()))
        return std::string();
    const PaDeviceInfo* info = Pa_GetDeviceInfo(_outputDevices[index]);
    return info && info->name ? info->name : std::string();
}

Result PortAudioOutput::open(int driver, const BufferSettings& buffers, MixFormat* format)
{
    if (!ensureInitialised() || driver < 0 || driver >= static_cast<int>(_outputDevices.size()))
        return err_no_driver;
    // Done after the driver check, so a bad driver number leaves the running stream alone.
    close();
    const PaDeviceInfo* info = Pa_GetDeviceInfo(_outputDevices[driver]);
    if (!info)
        return err_no_driver;
    _channels = std::min(max_play_channels, info->maxOutputChannels);
    const int rate = static_cast<int>(info->defaultSampleRate);
    _blockFrames = buffers.framesPerBlock(rate);
    _blockDuration = buffers.blockDuration();
    // Holds at least two blocks, so one can be written while another plays. Stereo blocks of 1024
    // frames with a count of 4 need 8192 samples.
    _playRing =
        std::make_unique<SampleRing<float>>(static_cast<size_t>(_blockFrames) * _channels * std::max(2, buffers.count));

    PaStreamParameters parameters = {};
    parameters.device = _outputDevices[driver];
    parameters.channelCount = _channels;
    parameters.sampleFormat = paFloat32;
    parameters.suggestedLatency = info->defaultLowOutputLatency;
    if (Pa_OpenStream(&_playStream, nullptr, &parameters, rate, paFramesPerBufferUnspecified, paClipOff,
                      &PortAudioOutput::playCallback, this) != paNoError)
    {
        _playStream = nullptr;
        return err_output_init;
    }
    if (Pa_StartStream(_playStream) != paNoError)
    {
        // The stream is already open here, so close() has to free it together with the ring.
        close();
        return err_output_init;
    }
    format->rate = rate;
    format->channels = _channels;
    return ok;
}

std::chrono::nanoseconds PortAudioOutput::timeUntilReady(bool)
{
    // Ready only when a whole block fits, counted in samples: 1024 stereo frames need 2048 free
    // places.
    if (!_playRing || _playRing->writable() >= static_cast<size_t>(_blockFrames) * _channels)
        return std::chrono::nanoseconds(0);
    // The callback does not wake the mixer, so it looks again after half a block, about 10.7 ms
    // for a length of 1024.
    return _blockDuration / 2;
}

Result PortAudioOutput::write(const float* samples, unsigned frames)
{
    if (!_playRing)
        return err_invalid_handle;
    // The count written is not checked here; callers make sure of the room by waiting until
    // timeUntilReady() returns zero.
    _playRing->write(samples, static_cast<size_t>(frames) * _channels);
    return ok;
}

void PortAudioOutput::close()
{
    if (_playStream)
    {
        // Pa_StopStream() returns once the callback has finished, which makes it possible to free
        // the ring below.
        Pa_StopStream(_playStream);
        Pa_CloseStream(_playStream);
        _playStream = nullptr;
    }
    _playRing.reset();
}

int PortAudioOutput::recordDriverCount()
{
    return ensureInitialised() ? static_cast<int>(_inputDevices.size()) : 0;
}

std::string PortAudioOutput::recordDriverName(int index)
{
    if (!ensureInitialised() || index < 0 || index >= static_cast<int>(_inputDevices.size()))
        return std::string();
    const PaDeviceInfo* info = Pa_GetDeviceInfo(_inputDevices[index]);
    return info && info->name ? info->name : std::string();
}

Result PortAudioOutput::startRecording(int driver, int rate, int channels)
{
    if (!ensureInitialised() || driver < 0 || driver >= static_cast<int>(_inputDevices.size()))
        return err_no_driver;
    if (rate <= 0 || channels <= 0)
        return err_invalid_param;
    // An earlier recording ends only after the new request's driver, rate and channels have passed
    // the checks.
    stopRecording();
    const PaDeviceInfo* info = Pa_GetDeviceInfo(_inputDevices[driver]);
    if (!info)
        return err_no_driver;
    _recordChannels = channels;
    // Sized in samples: one second at 44100 Hz in stereo is 88200. The mixer has to pull more
    // often than that to keep up.
    _recordRing = std::make_unique<SampleRing<int16_t>>(static_cast<size_t>(rate) * channels * record_ring_seconds);
    PaStreamParameters parameters = {};
    parameters.device = _inputDevices[driver];
    parameters.channelCount = channels;
    parameters.sampleFormat = paInt16;
    parameters.suggestedLatency = info->defaultLowInputLatency;
    if (Pa_OpenStream(&_recordStream, &parameters, nullptr, rate, paFramesPerBufferUnspecified, paClipOff,
                      &PortAudioOutput::recordCallback, this) != paNoError)
    {
        _recordStream = nullptr;
        _recordRing.reset();
        return err_record;
    }
    if (Pa_StartStream(_recordStream) != paNoError)
    {
        // Closes the opened stream before freeing the ring that its callback writes to.
        stopRecording();
        return err_record;
    }
    return ok;
}

size_t PortAudioOutput::readRecorded(int16_t* samples, size_t count)
{
    // Without a recording the ring is null and the caller gets zero samples.
    return _recordRing ? _recordRing->read(samples, count) : 0;
}

void PortAudioOutput::stopRecording()
{
    if (_recordStream)
    {
        Pa_StopStream(_recordStream);
        Pa_CloseStream(_recordStream);
        _recordStream = nullptr;
    }
    _recordRing.reset();
}

// Real-time: reads the ring and pads an underrun with silence.
int PortAudioOutput::playCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                                  unsigned long, void* self)
{
    PortAudioOutput* out = static_cast<PortAudioOutput*>(self);
    float* samples = static_cast<float*>(output);
    // PortAudio counts frames and the ring counts samples, so 256 stereo frames ask for 512.
    const size_t wanted = frames * out->_channels;
    const size_t got = out->_playRing->read(samples, wanted);
    std::fill(samples + got, samples + wanted, 0.0f);
    return paContinue;
}

// Real-time: what does not fit in the ring is dropped.
int PortAudioOutput::recordCallback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                                    unsigned long, void* self)
{
    PortAudioOutput* out = static_cast<PortAudioOutput*>(self);
    // A callback without input adds nothing to the ring, and the stream goes on.
    if (input)
        out->_recordRing->write(static_cast<const int16_t*>(input), frames * out->_recordChannels);
    return paContinue;
}

} // namespace SoundOutput
