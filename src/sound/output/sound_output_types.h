// Result codes, formats and callback shapes of the sound-output layer: the
// small audio library under the sound engine.
#pragma once

#include <cstdint>

namespace SoundOutput {

class Sound;

// Zero is success; every other value names what went wrong.
enum Result : int
{
    ok = 0,
    err_invalid_handle = 1, // null, stopped or released object, or no system
    err_invalid_param = 2,
    err_not_initialised = 3, // the system is not initialised
    err_initialised = 4,     // only allowed before init
    err_no_driver = 5,       // no such output or record driver
    err_output_init = 6,     // the output could not be opened
    err_file = 7,            // a file could not be opened, read or written
    err_format = 8,          // unsupported sample format or file type
    err_no_data = 9,         // a read callback delivered nothing
    err_record = 10,         // recording could not be started or is not running
    err_channel_limit = 11,  // every channel given to init is playing
    err_busy = 12            // a stream can play on one channel at a time
};

enum class OutputType
{
    default_device, // the system's default audio device
    no_sound        // a real-time clock that pulls and discards
};

enum class TimeUnit
{
    ms,  // milliseconds at the sound's default frequency
    pcm, // sample frames
    pcm_bytes
};

enum class SampleFormat
{
    pcm8, // signed 8-bit
    pcm16 // signed 16-bit, native byte order
};

inline int bytesPerSample(SampleFormat format)
{
    return format == SampleFormat::pcm8 ? 1 : 2;
}

// Fills exactly `bytes` bytes of `buffer` with the stream's next samples, on
// the layer's mixing thread. Any result but ok means nothing was delivered:
// the layer plays silence for that stretch and asks again a little later.
typedef Result (*StreamReadCallback)(const Sound& sound, void* buffer, unsigned bytes);

// A user stream: audio the layer pulls from its owner.
struct StreamInfo
{
    int channels = 1;
    int frequency = 8000;
    SampleFormat format = SampleFormat::pcm16;
    unsigned readBytes = 0; // asked of the read callback per call
    StreamReadCallback read = nullptr;
    void* userData = nullptr;
};

// What a gain stage sees: the user data given at creation.
struct DSPState
{
    void* userData;
};

// Processes `length` frames of interleaved floats from `in` to `out` on the
// mixing thread. The return value is ignored.
typedef Result (*DSPReadCallback)(const DSPState& state, const float* in, float* out, unsigned length, int inChannels,
                                  int outChannels);

struct DSPDescription
{
    const char* name = "";
    unsigned version = 0;
    DSPReadCallback read = nullptr;
    void* userData = nullptr;
};

// The format of the mixed audio that an output takes.
struct MixFormat
{
    int rate = 48000;
    int channels = 2;
};

} // namespace SoundOutput
