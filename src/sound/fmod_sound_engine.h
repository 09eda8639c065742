// The process-wide sound engine over the output layer: decides at start-up
// whether sound is on, opens the device when the first user needs it (one
// retry a second later), and closes it when the last user releases it.
#pragma once

#include <functional>
#include <memory>

#include "sound/i_sound_engine.h"
#include "sound/output/output.h"
#include "sound/output/sound_output_types.h"

class fmodSoundEngine : public SoundEngine::ISoundEngine
{
    Q_OBJECT

public:
    // Makes the output for the type initEngine chose; tests and tools plug
    // in a WAV writer or a test double here.
    typedef std::function<std::unique_ptr<SoundOutput::Output>(SoundOutput::OutputType)> OutputFactory;
    // Runs an action after a delay on the engine's thread; a Qt single-shot
    // timer unless replaced (tests drive the retry themselves).
    typedef std::function<void(int delayMs, std::function<void()> action)> RetryScheduler;

    fmodSoundEngine();
    ~fmodSoundEngine() override;

    // Both before initEngine().
    void setOutputFactory(OutputFactory factory);
    void setRetryScheduler(RetryScheduler scheduler);

    SoundEngine::SoundEngineResult initEngine(int sampleRate, int maxChannelCount, int* engineId) override;
    SoundOutput::System* instance() override;

    int driverCount() override;
    QString driverName(int index) override;
    bool driverIndex(const QString& name, int* index) override;
    int driverIndex() override;
    QString driverName() override;
    void setDriver(const QString& name) override;
    void setDefaultDriver() override;

    int recordDriverCount() override;
    QString recordDriverName(int index) override;
    bool recordDriverIndex(const QString& name, int* index) override;
    int recordDriverIndex() override;
    QString recordDriverName() override;
    void setRecordDriver(const QString& name) override;
    void setDefaultRecordDriver() override;

    void use() override;
    void release() override;
    bool isOpen() override;
    unsigned streamHardwareMode() override;
    void notifyOnRecordComing() override;

public slots:
    void open();
    void close();

private:
    static bool soundSwitchedOff();
    SoundOutput::Result setUpOutput(SoundOutput::OutputType type);
    int driverIndexToOpen();
    // Driver selection and buffer set-up; false (logged) when either fails.
    bool prepareOpen();
    void scheduleRetry();

    SoundOutput::System* _system = nullptr;
    bool _open = false;
    int _triesLeft = 0;
    int _users = 0;
    QString _driverName;
    bool _defaultDriver = true;
    QString _recordDriverName;
    bool _defaultRecordDriver = true;
    int _sampleRate = 0;
    int _maxChannels = 0;
    unsigned _bufferSize = 0;
    unsigned _streamHardwareMode = 0;
    OutputFactory _outputFactory;
    RetryScheduler _retryScheduler;
};

// The one engine, made on first use and deleted by the object manager.
fmodSoundEngine* soundEngineInstance();
