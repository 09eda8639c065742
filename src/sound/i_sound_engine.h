// The one gateway to the sound output: opens the device for its users,
// closes it after the last, and lists and chooses output and record drivers.
#pragma once

#include <QObject>
#include <QString>

#include "sound/sound_engine_result.h"

namespace SoundOutput {
class System;
}

namespace SoundEngine {

class ISoundEngine : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ISoundEngine() override;

    // Once at start-up; 0 or -1.
    virtual SoundEngineResult initEngine(int sampleRate, int maxChannelCount, int* engineId) = 0;
    // The output layer's system, or none.
    virtual SoundOutput::System* instance() = 0;

    virtual int driverCount() = 0;
    virtual QString driverName(int index) = 0;
    virtual bool driverIndex(const QString& name, int* index) = 0;
    virtual int driverIndex() = 0;
    virtual QString driverName() = 0;
    virtual void setDriver(const QString& name) = 0;
    virtual void setDefaultDriver() = 0;

    virtual int recordDriverCount() = 0;
    virtual QString recordDriverName(int index) = 0;
    virtual bool recordDriverIndex(const QString& name, int* index) = 0;
    virtual int recordDriverIndex() = 0;
    virtual QString recordDriverName() = 0;
    virtual void setRecordDriver(const QString& name) = 0;
    virtual void setDefaultRecordDriver() = 0;

    // One more user; used() tells when the device is open, at once or later.
    virtual void use() = 0;
    virtual void release() = 0;
    virtual bool isOpen() = 0;
    virtual unsigned streamHardwareMode() = 0;
    virtual void notifyOnRecordComing() = 0;

signals:
    void used(SoundEngine::SoundEngineResult result);
    void recordComing();
};

} // namespace SoundEngine
