/*
 * Starts and stops the output system's recording into the given buffer's sound, reaching the
 * system through soundEngineInstance(). A session remembers the driver it started on: record()
 * stores it after a successful start, and stop(), samples() and the destructor work from it. The
 * engine must be open and the buffer allocated before record().
 */
#include "sound/buffer_recording_session.h"

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "sound/fmod_sound_engine.h"
#include "sound/output/system.h"

ESL_DEBUG_GROUP(sound)

namespace SoundEngine {

namespace {

const char* modeName(RecordingSessionMode mode)
{
    switch (mode)
    {
    case rsm_OneTimeRecording: return "rsm_OneTimeRecording";
    case rsm_LoopedRecording: return "rsm_LoopedRecording";
    }
    return "Unknown";
}

} // namespace

BufferRecordingSession::BufferRecordingSession(SampleBuffer* buffer, RecordingSessionMode mode)
    : _buffer(buffer), _mode(mode)
{
    ESL_ASSERT(buffer);
}

BufferRecordingSession::~BufferRecordingSession()
{
    if (_driver >= 0)
        stop();
}

SoundEngineResult BufferRecordingSession::record()
{
    fmodSoundEngine* engine = soundEngineInstance();
    ESL_ASSERT(soundEngineInstance()->isOpen());
    ESL_ASSERT(_buffer);
    ESL_ASSERT(_buffer->isAllocated());
    ESL_DEBUG_PRINT(2, "BufferRecordingSession::record(): mode %s\n", modeName(_mode));
    // This check has to come first, because recordDriverIndex() answers 0 even when there is no
    // driver at all.
    if (engine->recordDriverCount() == 0)
    {
        ESL_DEBUG_PRINT(0, "BufferRecordingSession::record(): recording is not available\n");
        return SER_RECORDING_UNAVAILABLE;
    }
    const int driver = engine->recordDriverIndex();
    const SoundOutput::Result result =
        engine->instance()->recordStart(driver, _buffer->sound(), _mode == rsm_LoopedRecording);
    if (result != SoundOutput::ok)
    {
        ESL_DEBUG_PRINT(0, "BufferRecordingSession::record(): FSOUND_Record_StartSample() failed. FMOD err code - %i\n",
                        int(result));
        _driver = -1;
        return SER_FAILED;
    }
    // Kept so that stop() and samples() address the device that was started, even if another
    // record driver is chosen meanwhile.
    _driver = driver;
    return SER_OK;
}

SoundEngineResult BufferRecordingSession::stop()
{
    SoundOutput::System* system = soundEngineInstance()->instance();
    // On failure _driver keeps its value, so for a started recording the destructor tries to stop
    // once more.
    if (!system || system->recordStop(_driver) != SoundOutput::ok)
        return SER_FAILED;
    _driver = -1;
    return SER_OK;
}

unsigned BufferRecordingSession::samples()
{
    SoundOutput::System* system = soundEngineInstance()->instance();
    unsigned position = 0;
    // A result of 0 can mean a failed query as well as a recording at its start.
    if (!system || system->getRecordPosition(_driver, &position) != SoundOutput::ok)
        return 0;
    return position;
}

} // namespace SoundEngine
