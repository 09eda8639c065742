/*
 * Keeps one output system and a count of its users, and opens or closes the device as that count
 * leaves or returns to zero. initEngine() comes first: it creates the system and stores the
 * settings that open() needs later. use() raises the count and starts open(), whose outcome
 * arrives through the used() signal, at once or after a retry; release() lowers the count and
 * closes at zero. Driver choices are stored by name and turned into an index only when a device is
 * opened or a recording starts.
 */
#include "sound/fmod_sound_engine.h"

#include <QTimer>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_singleton.h"
#include "sound/output/system.h"
#include "support/app/command_line_parameters.h"
#include "support/logs/debug_text.h"

ESL_DEBUG_GROUP(sound)

using SoundOutput::Result;

namespace {

const unsigned dsp_buffer_length = 1024;
const int dsp_buffer_count = 4;
// Counts the first try too, so 2 allows one retry.
const int open_tries = 2;
const int retry_delay_ms = 1000;

} // namespace

fmodSoundEngine* soundEngineInstance()
{
    return ESL_Singleton<fmodSoundEngine>::instance();
}

// The timer has the engine as its context object, so Qt drops a pending retry when the engine is
// destroyed.
fmodSoundEngine::fmodSoundEngine()
    : _retryScheduler(
          [this](int delayMs, std::function<void()> action) { QTimer::singleShot(delayMs, this, std::move(action)); })
{
    // Logging here makes the debug group before the engine is queued for
    // the exit, so the group is still there when the engine's destructor logs.
    ESL_DEBUG_PRINT(2, "fmodSoundEngine::fmodSoundEngine()\n");
}

fmodSoundEngine::~fmodSoundEngine()
{
    // With the count at zero, close() gets past its in-use check; the device is closed before its
    // system is released.
    _users = 0;
    close();
    if (_system)
        _system->release();
}

void fmodSoundEngine::setOutputFactory(OutputFactory factory)
{
    _outputFactory = std::move(factory);
}

void fmodSoundEngine::setRetryScheduler(RetryScheduler scheduler)
{
    _retryScheduler = std::move(scheduler);
}

bool fmodSoundEngine::soundSwitchedOff()
{
    // The command line wins: the environment variable is read only when the parameter is empty.
    // Case does not matter, so "No" switches the sound off, while "off" leaves it on.
    QString value = getParameterValue("sound", "=");
    if (value.isEmpty())
        value = qEnvironmentVariable("YORVEL_SOUND");
    return value.toLower() == "no";
}

SoundEngine::SoundEngineResult fmodSoundEngine::initEngine(int sampleRate, int maxChannelCount, int* engineId)
{
    ESL_DEBUG_PRINT(2, "fmodSoundEngine::initEngine()\n");
    ESL_ASSERT(engineId);
    *engineId = 0;
    // A repeated call changes nothing: the first sample rate and channel limit stay, and the new
    // ones are ignored.
    if (_system)
        return SoundEngine::SER_OK;
    _sampleRate = sampleRate;
    _maxChannels = maxChannelCount;
    SoundOutput::OutputType type = SoundOutput::OutputType::default_device;
    if (soundSwitchedOff())
    {
        // With the sound off a system is still created below, so users of the engine go through
        // the same calls as with a device.
        type = SoundOutput::OutputType::no_sound;
        ESL_DEBUG_PRINT(1, "fmodSoundEngine::initEngine(): sound is off\n");
    }
    else
        ESL_DEBUG_PRINT(1, "fmodSoundEngine::initEngine(): default sound driver is used\n");
    _bufferSize = dsp_buffer_length;
    _streamHardwareMode = 0;

    Result result = SoundOutput::System::create(&_system);
    if (result != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(0, "fmodSoundEngine::initEngine(): Failed FMOD_System_Create() - %d\n", int(result));
        // Null marks the engine as not initialised, so a later initEngine() can try again from the
        // start.
        _system = nullptr;
        return SoundEngine::SER_FAILED;
    }
    result = setUpOutput(type);
    if (result != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(0, "fmodSoundEngine::initEngine(): Failed FMOD_System_SetOutput(). FMOD err code - %i\n",
                        int(result));
        _system->release();
        _system = nullptr;
        return SoundEngine::SER_FAILED;
    }
    ESL_DEBUG_PRINT(3, "fmodSoundEngine::initEngine(): done\n");
    return SoundEngine::SER_OK;
}

Result fmodSoundEngine::setUpOutput(SoundOutput::OutputType type)
{
    // The type is set with or without a factory; a factory then supplies the backend for that same
    // type.
    const Result result = _system->setOutput(type);
    if (result != SoundOutput::ok || !_outputFactory)
        return result;
    return _system->setOutputBackend(_outputFactory(type));
}

SoundOutput::System* fmodSoundEngine::instance()
{
    return _system;
}

int fmodSoundEngine::driverCount()
{
    ESL_DEBUG_PRINT(2, "fmodSoundEngine::driverCount()\n");
    int count = 0;
    // Without a system the count is 0, and that is what stops open() before it would use a null
    // _system.
    const Result result = _system ? _system->getNumDrivers(&count) : SoundOutput::err_invalid_handle;
    if (result != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(0, "fmodSoundEngine::driverCount(): FMOD_System_GetNumDrivers() failed. FMOD err code - %i\n",
                        int(result));
        return 0;
    }
    ESL_DEBUG_PRINT(3, "fmodSoundEngine::driverCount(): %d\n", count);
    return count;
}

QString fmodSoundEngine::driverName(int index)
{
    ESL_DEBUG_PRINT(2, "fmodSoundEngine::driverName(%d)\n", index);
    std::string name;
    if (!_system || _system->getDriverName(index, &name) != SoundOutput::ok)
        return QString();
    return QString::fromLatin1(name.c_str());
}

// From the last driver down, so that among equal names the highest index wins.
bool fmodSoundEngine::driverIndex(const QString& name, int* index)
{
    ESL_DEBUG_PRINT(2, "fmodSoundEngine::driverIndex(name)\n");
    ESL_ASSERT(index);
    for (int i = driverCount() - 1; i >= 0; --i)
    {
        if (driverName(i) == name)
        {
            *index = i;
            ESL_DEBUG_PRINT(3, "fmodSoundEngine::driverIndex(): %d\n", i);
            return true;
        }
    }
    // Here *index is left as the caller had it, so it may be used only after a true result.
    ESL_DEBUG_PRINT(1, "fmodSoundEngine::driverIndex(): the driver was not found\n");
    return false;
}

// Asks the system which driver it has selected; this can differ from the name stored by
// setDriver() until the next open.
int fmodSoundEngine::driverIndex()
{
    ESL_DEBUG_PRINT(2, "fmodSoundEngine::driverIndex()\n");
    int index = -1;
    if (!_system || _system->getDriver(&index) != SoundOutput::ok)
        return -1;
    return index;
}

QString fmodSoundEngine::driverName()
{
    return driverName(driverIndex());
}

void fmodSoundEngine::setDriver(const QString& name)
{
    ESL_DEBUG_PRINT(2, "fmodSoundEngine::setDriver()\n");
    // Only stored: an open device keeps its driver, and driverIndexToOpen() looks the name up at
    // the next open.
    _driverName = name;
    _defaultDriver = false;
}

void fmodSoundEngine::setDefaultDriver()
{
    ESL_DEBUG_PRINT(2, "fmodSoundEngine::setDefaultDriver()\n");
    _driverName.clear();
    _defaultDriver = true;
}

int fmodSoundEngine::recordDriverCount()
{
    ESL_DEBUG_PRINT(2, "fmodSoundEngine::recordDriverCount()\n");
    int count = 0;
    const Result result = _system ? _system->getRecordNumDrivers(&count) : SoundOutput::err_invalid_handle;
    if (result != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(
            0, "fmodSoundEngine::recordDriverCount(): FMOD_System_GetRecordNumDrivers() failed. FMOD err code - %i\n",
            int(result));
        return 0;
    }
    ESL_DEBUG_PRINT(3, "fmodSoundEngine::recordDriverCount(): %d\n", count);
    return count;
}

QString fmodSoundEngine::recordDriverName(int index)
{
    ESL_DEBUG_PRINT(2, "fmodSoundEngine::recordDriverName(%d)\n", index);
    std::string name;
    if (!_system || _system->getRecordDriverName(index, &name) != SoundOutput::ok)
        return QString();
    return QString::fromLatin1(name.c_str());
}

// From the first driver up, so that among equal names the lowest index wins.
bool fmodSoundEngine::recordDriverIndex(const QString& name, int* index)
{
    ESL_DEBUG_PRINT(2, "fmodSoundEngine::recordDriverIndex(name)\n");
    ESL_ASSERT(index);
    const int count = recordDriverCount();
    for (int i = 0; i < count; ++i)
    {
        if (recordDriverName(i) == name)
        {
            *index = i;
            ESL_DEBUG_PRINT(3, "fmodSoundEngine::recordDriverIndex(): %d\n", i);
            return true;
        }
    }
    ESL_DEBUG_PRINT(1, "fmodSoundEngine::recordDriverIndex(): the driver was not found\n");
    return false;
}

// A stored name that matches no present driver falls back to driver 0. The answer is also 0 when
// there are no drivers, so a caller has to check recordDriverCount() as well.
int fmodSoundEngine::recordDriverIndex()
{
    int index = 0;
    return recordDriverIndex(_defaultRecordDriver ? QString() : _recordDriverName, &index) ? index : 0;
}

QString fmodSoundEngine::recordDriverName()
{
    return recordDriverName(recordDriverIndex());
}

void fmodSoundEngine::setRecordDriver(const QString& name)
{
    ESL_DEBUG_PRINT(2, "fmodSoundEngine::setRecordDriver()\n");
    // Takes effect at the next recording, since recordDriverIndex() looks the name up on each
    // call.
    _recordDriverName = name;
    _defaultRecordDriver = false;
}

void fmodSoundEngine::setDefaultRecordDriver()
{
    ESL_DEBUG_PRINT(2, "fmodSoundEngine::setDefaultRecordDriver()\n");
    _recordDriverName.clear();
    _defaultRecordDriver = true;
}

// Connect to used() before calling this: when the device is already open, the signal is emitted
// before use() returns.
void fmodSoundEngine::use()
{
    ESL_DEBUG_PRINT(2, "fmodSoundEngine::use()\n");
    // The count goes up before open(), which does nothing when it finds no users. It stays up if
    // opening fails, until release() is called.
    ++_users;
    if (_open)
    {
        emit used(SoundEngine::SER_OK);
        return;
    }
    // A try in progress (waiting for its retry) will emit used() itself.
    if (_triesLeft < 1)
    {
        _triesLeft = open_tries;
        open();
    }
}

void fmodSoundEngine::release()
{
    ESL_DEBUG_PRINT(2, "fmodSoundEngine::release()\n");
    if (_users == 0)
    {
        ESL_DEBUG_PRINT(0, "fmodSoundEngine::release(): the sound engine is not used, so it cannot release\n");
        return;
    }
    // With two users the first release() leaves 1 and the device open; the second reaches 0 and
    // closes it.
    if (--_users == 0)
        close();
}

void fmodSoundEngine::open()
{
    ESL_DEBUG_PRINT(2, "fmodSoundEngine::open()\n");
    // Taken and cleared at once, so that each way out except the retry below ends the attempt and
    // the next use() can start a new one. A direct call with nothing pending finds 0 here and so
    // gets no retry.
    const int tries = _triesLeft;
    _triesLeft = 0;
    // The last user may have released the engine while the retry was waiting.
    if (_users == 0)
    {
        ESL_DEBUG_PRINT(3, "fmodSoundEngine::open(): no uses remain, no need to open the sound engine\n");
        return;
    }
    if (_open)
        return;
    if (driverCount() == 0)
    {
        ESL_DEBUG_PRINT(0, "fmodSoundEngine::open(): no sound drivers found\n");
        emit used(SoundEngine::SER_NO_DRIVERS);
        return;
    }
    // A caller waiting for used() must hear of this failure too.
    if (!prepareOpen())
    {
        emit used(SoundEngine::SER_OPEN_FAILED);
        return;
    }
    const Result result = _system->init(_maxChannels);
    if (result == SoundOutput::ok)
    {
        _open = true;
        ESL_DEBUG_PRINT(1, "fmodSoundEngine::open(): the sound engine is opened successfully\n");
        if (recordDriverCount() == 0)
            ESL_DEBUG_PRINT(1, "fmodSoundEngine::open(): no sound record drivers found\n");
        // One signal answers all the use() calls made while the attempt was pending.
        emit used(SoundEngine::SER_OK);
        return;
    }
    if (tries > 1)
    {
        // Starting from 2, a failed init() leaves 1 here and schedules open() again. That run
        // reads 1, so a second failure goes on to the final report. Meanwhile the nonzero value
        // keeps use() from starting a parallel attempt.
        _triesLeft = tries - 1;
        ESL_DEBUG_PRINT(0,
                        "fmodSoundEngine::open(): sound engine failed to open, will try again in %g seconds. FMOD "
                        "err code - %i\n",
                        retry_delay_ms / 1000.0, int(result));
        scheduleRetry();
        return;
    }
    ESL_DEBUG_PRINT(0,
                    "fmodSoundEngine::open(): sound engine failed to open, this was the last try. FMOD err code - %i\n",
                    int(result));
    emit used(SoundEngine::SER_OPEN_FAILED);
}

int fmodSoundEngine::driverIndexToOpen()
{
    int index = 0;
    // A chosen driver that is no longer present gives way to driver 0 instead of failing the open.
    if (_defaultDriver || !driverIndex(_driverName, &index))
        return 0;
    return index;
}

// Runs before init() on each try, so a driver chosen during the retry delay is picked up. A
// failure here ends the attempt at once; only a failed init() is retried.
bool fmodSoundEngine::prepareOpen()
{
    Result result = _system->setDriver(driverIndexToOpen());
    if (result != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(0, "fmodSoundEngine::open(): failed to select the sound driver. FMOD err code - %i\n",
                        int(result));
        return false;
    }
    ESL_ASSERT(_bufferSize > 0);
    ESL_ASSERT(_sampleRate > 0);
    ESL_ASSERT(_maxChannels > 0);
    result = _system->setDSPBufferSize(_bufferSize, dsp_buffer_count);
    if (result != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(0, "fmodSoundEngine::open(): failed to set the DSP buffer size. FMOD err code - %i\n",
                        int(result));
        return false;
    }
    return true;
}

void fmodSoundEngine::scheduleRetry()
{
    // The action holds a bare this, so a scheduler set from outside must not run it after the
    // engine is gone.
    _retryScheduler(retry_delay_ms, [this] { open(); });
}

void fmodSoundEngine::close()
{
    ESL_DEBUG_PRINT(2, "fmodSoundEngine::close()\n");
    // close() is also a public slot, so a call from elsewhere must not shut the device while it
    // has users.
    if (_users > 0)
    {
        ESL_DEBUG_PRINT(3, "fmodSoundEngine::close(): the sound engine is in use, do nothing\n");
        return;
    }
    // Returning here leaves _triesLeft as it is: a retry still waiting after the last release()
    // stays known to use(), and open() clears the value when it runs.
    if (!_open)
        return;
    if (_system->close() != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(0, "fmodSoundEngine::close(): FMOD_System_Close failed\n");
        return;
    }
    _open = false;
    _triesLeft = 0;
}

bool fmodSoundEngine::isOpen()
{
    ESL_DEBUG_PRINT(3, "fmodSoundEngine::isOpen(): %s\n", toDebugText(_open));
    return _open;
}

unsigned fmodSoundEngine::streamHardwareMode()
{
    return _streamHardwareMode;
}

void fmodSoundEngine::notifyOnRecordComing()
{
    ESL_DEBUG_PRINT(2, "fmodSoundEngine::notifyOnRecordComing()\n");
    emit recordComing();
}
