// The small player of the main window: plays the WAV stream the window hands
// it through the sound engine, with play, pause and stop buttons, a position
// slider that never seeks past the decoded part, a volume slider and the
// recording's description.
#pragma once

#include <QString>
#include <QTimer>

#include "sound/sound_engine_result.h"
#include "sound/sound_playback_handler.h"
#include "viewer/windows/forms/play_form.h"

namespace Pemtor {
class WavStream;
}

class PlayWidget : public PlayForm
{
    Q_OBJECT

public:
    static constexpr int default_volume = 75;
    static constexpr int max_volume = 255;
    static constexpr int position_interval_ms = 200;

    explicit PlayWidget(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags fl = Qt::WindowFlags());
    ~PlayWidget() override;

    // Plays the stream (not owned; it must outlive the playback, so stop()
    // before it goes) as a user sound at the current volume; the
    // start is reported later through playbackStarted().
    void play(Pemtor::WavStream* stream, const QString& description);
    // Stops the playback, resets the controls and lets go of the stream.
    void stop();
    // Whether the play button is enabled while nothing plays.
    void setPlayEnabled(bool enabled);
    // A paused playback counts as playing.
    bool isPlaying();
    bool isPaused();
    // The volume slider's value when it is in range, else the default.
    int volume() const;
    Pemtor::WavStream* stream() const { return _sound; }
    // The volume the playback handler holds, in percent.
    unsigned playbackVolume() const { return _playback.volumePercents(); }

signals:
    // The play button was clicked with nothing paused: the window decides
    // what to play.
    void playFileRequested();

public slots:
    void pauseOrResume();
    void playButtonClicked();
    void pauseButtonClicked();
    void stopButtonClicked();
    void playbackStarted(SoundEngine::SoundEngineResult result);
    void playbackResumed();
    void playbackPaused();
    void playbackStopped();
    void soundLengthChanged(long available, long estimated);
    void trackVoiceStartDrag();
    void trackVoiceChangedValue(int value);
    void trackVoiceEndDrag();
    void trackTime();
    void updatePlaybackPosition(int position);
    void setVolume(int sliderValue);

private:
    void updateControls();
    void setButtonImages(ClickableQLabel* button, const QString& name);
    // Connects the sender's signal to a slot of this widget; a connection that
    // fails is a programming error, named by the sender and the two members.
    template <typename Sender, typename Signal, typename Slot>
    void connectChecked(const Sender* sender, Signal signal, Slot slot, const char* signalName, const char* slotName)
    {
        if (!connect(sender, signal, this, slot))
            connectFailed(sender, signalName, slotName);
    }
    void connectFailed(const QObject* sender, const char* signalName, const char* slotName);
    void releaseStream();

    Pemtor::WavStream* _sound = nullptr;
    QString _description;
    SoundEngine::SoundPlaybackHandler _playback;
    QTimer _positionTimer;
    bool _playEnabled = false;
    bool _pausedBeforeDrag = false;
};
