// Records from the default record driver: a looping 44.1 kHz input is
// turned into levelled 8 kHz audio every 50 ms, up to a chosen length, with
// an optional monitor playback, and saved as a 16-bit PCM WAV file.
// GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include <QObject>
#include <QString>
#include <QTimer>

#include "sound/i_recording_session.h"
#include "sound/recording_leveller.h"
#include "sound/recording_resampler.h"
#include "sound/sample_buffer.h"
#include "sound/sound_engine_result.h"
#include "sound/sound_playback_handler.h"

namespace SoundEngine {

class SoundRecordingHandler : public QObject
{
    Q_OBJECT

public:
    explicit SoundRecordingHandler(QObject* parent = nullptr);
    ~SoundRecordingHandler() override;

    // Stops what records and starts anew once the engine is open.
    void record(unsigned maxSeconds);
    SoundEngineResult recordImmediately();
    // Stops recording and writes what was recorded.
    SoundEngineResult saveFile(const QString& fileName);
    // 8 kHz samples recorded so far.
    long samples() const { return _written; }
    bool isRecording() const { return _recording; }
    // Whether the monitor playback is heard.
    void setRealtimePlayback(bool on);

signals:
    void recordStarted(SoundEngine::SoundEngineResult result);
    void recordStopped();
    void updateRecordingLevel(int levelPercents);

public slots:
    SoundEngineResult stop();
    void soundEngineUsed(SoundEngine::SoundEngineResult result);
    void trackTime();

private:
    bool allocateBuffers();
    // The new input since the last call, at 8 kHz.
    bool convertSamples(unsigned recordPosition, std::vector<double>* converted);
    // Appends to the output; the level of what was appended, or -1.
    int appendSamples(const std::vector<double>& converted);
    void paceMonitor();
    void stopWaitingForEngine();
    void releaseEngine();

    unsigned _maxSeconds = 0;
    std::unique_ptr<IRecordingSession> _recording_session;
    SampleBuffer _buffer;
    SampleBuffer _buffer_out;
    QTimer _maxLengthTimer;
    QTimer _trackingTimer;
    bool _recording = false;
    unsigned _ticks = 0;
    unsigned long _consumed = 0;
    long _written = 0;
    RecordingResampler _resampler;
    RecordingLeveller _leveller;
    // Plays _buffer_out: declared after it, so it stops first.
    SoundPlaybackHandler _playbackHandler;
    bool _realtimePlayback = false;
    QMetaObject::Connection _usedConnection;
    // Every use() of the engine is paired with one release().
    bool _engineInUse = false;
};

} // namespace SoundEngine
