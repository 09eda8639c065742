// Plays one sound at a time for a widget: asks the engine to open, starts the
// channel when it is ready, and offers pause, resume, stop, seek and volume
// in percent (above 100 % through the gain stage). GUI thread only.
#pragma once

#include <memory>

#include <QObject>
#include <QString>

#include "sound/i_channel_info.h"
#include "sound/i_user_sound.h"
#include "sound/playback_done_action.h"
#include "sound/sample_buffer.h"
#include "sound/sound_engine_result.h"

namespace SoundEngine {

class SoundPlaybackHandler : public QObject
{
    Q_OBJECT

public:
    typedef PlaybackDoneActionTraits Traits;

    explicit SoundPlaybackHandler(QObject* parent = nullptr);
    ~SoundPlaybackHandler() override;

    // Takes the channel; stops what plays and starts it once the engine is open.
    void play(IChannelInfo* channel_info, unsigned volumePercents, void* userData);
    void playUserSound(IUserSound* userSound, unsigned volumePercents, void* userData = nullptr);
    void playBuffer(SampleBuffer& buffer, unsigned volumePercents, void* userData = nullptr);
    void playFile(const QString& fileName, unsigned volumePercents, void* userData = nullptr);
    void playFile(const QString& fileName, unsigned volumePercents, PlaybackDoneActions doneActions,
                  void* userData = nullptr);

    int stop();
    int pause();
    int resume();
    int pauseResume();
    int setVolume(unsigned volumePercents);
    unsigned volumePercents() const { return _volumePercents; }

    bool isPlaying();
    bool isPaused();
    unsigned position();
    int setPosition(unsigned position);
    unsigned soundLength();
    unsigned playingTimeMs();
    int frequency();
    int setFrequency(int frequency);
    int volume();
    int driverCount();

signals:
    void playbackStarted(SoundEngine::SoundEngineResult result);
    void playbackStarted(SoundEngine::SoundEngineResult result, void* userData);
    void playbackPaused();
    void playbackResumed();

public slots:
    void soundEngineUsed(SoundEngine::SoundEngineResult result);

private:
    void stopWaitingForEngine();
    void applyDoneActions();

    std::unique_ptr<IChannelInfo> _channel_info;
    unsigned _volumePercents = 100;
    void* _userData = nullptr;
    PlaybackDoneActions _doneActions;
    QString _fileName;
    QMetaObject::Connection _usedConnection;
};

} // namespace SoundEngine
