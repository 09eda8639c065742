// The result of the sound engine's operations: 0 success, negative failure.
#pragma once

namespace SoundEngine {

typedef int SoundEngineResult;

enum
{
    SER_OK = 0,
    SER_FAILED = -1,
    SER_NO_DRIVERS = -2,           // no output drivers
    SER_OPEN_FAILED = -3,          // the device did not open on the last try
    SER_RECORDING_UNAVAILABLE = -4 // no record drivers
};

} // namespace SoundEngine
