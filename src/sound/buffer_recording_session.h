// Records from the chosen record driver into a sample buffer, once or round
// and round.
#pragma once

#include "sound/i_recording_session.h"
#include "sound/sample_buffer.h"

namespace SoundEngine {

enum RecordingSessionMode
{
    rsm_OneTimeRecording = 0,
    rsm_LoopedRecording = 1
};

class BufferRecordingSession : public IRecordingSession
{
public:
    // The buffer is not owned and must outlive the session.
    BufferRecordingSession(SampleBuffer* buffer, RecordingSessionMode mode);
    ~BufferRecordingSession() override;
    BufferRecordingSession(const BufferRecordingSession&) = delete;
    BufferRecordingSession& operator=(const BufferRecordingSession&) = delete;

    // 0, -1, or SER_RECORDING_UNAVAILABLE without record drivers.
    SoundEngineResult record() override;
    SoundEngineResult stop() override;
    unsigned samples() override;

private:
    SampleBuffer* _buffer;
    RecordingSessionMode _mode;
    // -1 when not recording.
    int _driver = -1;
};

} // namespace SoundEngine
