/*
 * Drives the sound engine's playback handler from the buttons and sliders and shows its state in
 * them. play() hands over a stream and leaves the controls idle; playbackStarted() later connects
 * the stream's length signal and starts the position timer, whose ticks move the slider until the
 * handler no longer plays. Button state is not stored but read from the handler in
 * updateControls(). Ticks and length changes move the slider with its signals blocked, because its
 * valueChanged signal seeks.
 */
#include "viewer/windows/play_widget.h"

#include <QPixmap>
#include <QSignalBlocker>
#include <QtGlobal>
#include <algorithm>
#include <climits>
#include <cstdio>

#include "esl/esl_assert.h"
#include "sound/fmod_sound_engine.h"
#include "viewer/playback/wav_stream.h"
#include "viewer/translatable_string.h"
#include "viewer/windows/message_boxes.h"

namespace {

// Both divide the slider's maximum: at 60000 a single step is 600 and a page step 6000. Below 100
// or 10 the integer division gives 0, which soundLengthChanged() raises to 1 so that the keys
// still move the slider.
const int steps_per_single_step = 100;
const int steps_per_page_step = 10;

const char* const disconnect_warning =
    "PlayWidget: disconnect signal soundLengthChanged(long, long) from slot soundLengthChanged(long, long) failed\n";

} // namespace

PlayWidget::PlayWidget(QWidget* parent, const char* name, Qt::WindowFlags fl) : PlayForm(parent, name, fl)
{
    _positionTimer.setInterval(position_interval_ms);
    setButtonImages(_playButton, QStringLiteral("play"));
    setButtonImages(_pauseButton, QStringLiteral("pause"));
    setButtonImages(_stopButton, QStringLiteral("stop"));
    _progressBar->setOrientation(Qt::Horizontal);
    _volumeIcon->setPixmap(QPixmap(QStringLiteral(":/images/playback/volume.png")));
    _volume->setRange(0, max_volume);
    _volume->setValue(default_volume);

    updateControls();

    connectChecked(_playButton, &ClickableQLabel::leftButtonClicked, &PlayWidget::playButtonClicked,
                   "leftButtonClicked(const QPoint&)", "playButtonClicked()");
    connectChecked(_pauseButton, &ClickableQLabel::leftButtonClicked, &PlayWidget::pauseButtonClicked,
                   "leftButtonClicked(const QPoint&)", "pauseButtonClicked()");
    connectChecked(_stopButton, &ClickableQLabel::leftButtonClicked, &PlayWidget::stopButtonClicked,
                   "leftButtonClicked(const QPoint&)", "stopButtonClicked()");
    connectChecked(&_positionTimer, &QTimer::timeout, &PlayWidget::trackTime, "timeout()", "trackTime()");
    connectChecked(_volume, &QSlider::valueChanged, &PlayWidget::setVolume, "valueChanged(int)", "setVolume(int)");
    connectChecked(_progressBar, &ProgressSlider::sliderPressed, &PlayWidget::trackVoiceStartDrag, "sliderPressed()",
                   "trackVoiceStartDrag()");
    connectChecked(_progressBar, &ProgressSlider::valueChanged, &PlayWidget::trackVoiceChangedValue,
                   "valueChanged(int)", "trackVoiceChangedValue(int)");
    connectChecked(_progressBar, &ProgressSlider::sliderReleased, &PlayWidget::trackVoiceEndDrag, "sliderReleased()",
                   "trackVoiceEndDrag()");
    connectChecked(&_playback,
                   qOverload<SoundEngine::SoundEngineResult>(&SoundEngine::SoundPlaybackHandler::playbackStarted),
                   &PlayWidget::playbackStarted, "playbackStarted(SoundEngine::SoundEngineResult)",
                   "playbackStarted(SoundEngine::SoundEngineResult)");
}

PlayWidget::~PlayWidget() = default;

void PlayWidget::setButtonImages(ClickableQLabel* button, const QString& name)
{
    const QString base = QStringLiteral(":/images/playback/") + name;
    button->setPixmap(QPixmap(base + QStringLiteral(".png")));
    button->setDisabledPixmap(QPixmap(base + QStringLiteral("_dis.png")));
    button->setHoverPixmap(QPixmap(base + QStringLiteral("_hov.png")));
}

void PlayWidget::connectFailed(const QObject* sender, const char* signalName, const char* slotName)
{
    const QByteArray failure =
        "connect " + sender->objectName().toUtf8() + " " + QByteArray(signalName) + " to " + QByteArray(slotName);
    ESL_assert_failed(__FILE__, __LINE__, failure.constData());
}

void PlayWidget::play(Pemtor::WavStream* stream, const QString& description)
{
    ESL_ASSERT(stream);
    // Starting looks idle until the engine answers; a running timer would
    // take the new, not yet started channel for an ended one.
    _positionTimer.stop();
    if (isPlaying())
        _playback.stop();
    _infoLabel->clear();
    // With the old playback stopped this takes the idle branch, so the failure cases of
    // playbackStarted() have no buttons to reset.
    updateControls();
    _description = description;
    // Must come before _sound is overwritten: releaseStream() knows the old stream only by that
    // pointer, and a stream left connected would go on changing the slider's range.
    releaseStream();
    _sound = stream;
    _playback.playUserSound(static_cast<SoundEngine::IUserSound*>(stream), static_cast<unsigned>(volume()), nullptr);
}

void PlayWidget::stop()
{
    _playback.stop();
    playbackStopped();
    releaseStream();
}

// Only cuts the connection and forgets the pointer; the stream itself is not deleted. A failed
// disconnect is reported on stderr and the pointer is cleared all the same.
void PlayWidget::releaseStream()
{
    if (!_sound)
        return;
    if (!disconnect(_sound, &Pemtor::WavStream::soundLengthChanged, this, &PlayWidget::soundLengthChanged))
        std::fputs(disconnect_warning, stderr);
    _sound = nullptr;
}

// During a playback the new value is only remembered; the play button follows it once
// updateControls() finds the handler idle.
void PlayWidget::setPlayEnabled(bool enabled)
{
    _playEnabled = enabled;
    updateControls();
}

bool PlayWidget::isPlaying()
{
    return _playback.isPlaying();
}

bool PlayWidget::isPaused()
{
    return _playback.isPaused();
}

int PlayWidget::volume() const
{
    const int value = _volume->value();
    return value >= 0 && value <= max_volume ? value : default_volume;
}

void PlayWidget::updateControls()
{
    if (isPlaying())
    {
        // A paused playback reaches this branch too: the play button then stands in for the pause
        // button and is enabled whatever _playEnabled says, since it resumes instead of asking for
        // a new recording.
        const bool paused = _playback.isPaused();
        _playButton->setVisible(paused);
        _pauseButton->setVisible(!paused);
        _playButton->setEnabledAndRefresh(true);
        _stopButton->setEnabledAndRefresh(true);
        _progressBar->setEnabled(true);
        return;
    }
    _playButton->setVisible(true);
    _pauseButton->setVisible(false);
    _playButton->setEnabledAndRefresh(_playEnabled);
    _stopButton->setEnabledAndRefresh(false);
    _progressBar->setEnabled(false);
    updatePlaybackPosition(0);
    // Idle shows nothing decoded in a range of 0 to 1, which replaces the length of the last
    // recording.
    soundLengthChanged(0, 1);
}

void PlayWidget::pauseOrResume()
{
    // Paused is asked first because a paused playback also counts as playing; the other way round
    // it would be paused again and never resume.
    if (_playback.isPaused())
    {
        _playback.resume();
        playbackResumed();
    }
    else if (isPlaying())
    {
        _playback.pause();
        playbackPaused();
    }
}

void PlayWidget::playButtonClicked()
{
    if (_playback.isPaused())
    {
        _playback.resume();
        playbackResumed();
        return;
    }
    emit playFileRequested();
}

void PlayWidget::pauseButtonClicked()
{
    if (!isPlaying())
        return;
    _playback.pause();
    playbackPaused();
}

void PlayWidget::stopButtonClicked()
{
    stop();
}

void PlayWidget::playbackStarted(SoundEngine::SoundEngineResult result)
{
    switch (result)
    {
    case SoundEngine::SER_OK:
        if (_sound)
        {
            const bool connected =
                connect(_sound, &Pemtor::WavStream::soundLengthChanged, this, &PlayWidget::soundLengthChanged);
            ESL_ASSERT(connected);
            // Length signals sent before the connection were missed, so the present lengths are
            // fetched once by hand.
            soundLengthChanged(static_cast<long>(_sound->availableLength()),
                               static_cast<long>(_sound->estimatedLength()));
        }
        _infoLabel->setText(_description);
        updateControls();
        // Starts the position timer, which play() stopped; from here on trackTime() can tell the
        // end of the recording.
        playbackResumed();
        return;
    case SoundEngine::SER_FAILED:
        _infoLabel->clear();
        Pemtor::criticalMessage(Pemtor::translate(tsPlaybackError));
        return;
    case SoundEngine::SER_NO_DRIVERS:
        _infoLabel->clear();
        Pemtor::criticalMessage(Pemtor::translate(tsNoAudioDevice));
        return;
    case SoundEngine::SER_OPEN_FAILED:
        _infoLabel->clear();
        Pemtor::criticalMessage(Pemtor::translate(tsAudioDriverError).arg(soundEngineInstance()->driverName()));
        return;
    default: ESL_ASSERT(false);
    }
}

void PlayWidget::playbackResumed()
{
    _positionTimer.start();
    updateControls();
}

void PlayWidget::playbackPaused()
{
    _positionTimer.stop();
    updateControls();
}

// Also reached from trackTime() when a recording ends by itself. _sound stays set then; stop() or
// the next play() lets go of it.
void PlayWidget::playbackStopped()
{
    _positionTimer.stop();
    _playback.stop();
    _infoLabel->clear();
    updateControls();
}

void PlayWidget::soundLengthChanged(long available, long estimated)
{
    // Narrowed to int for the slider: a negative estimate becomes 0 and one beyond INT_MAX becomes
    // INT_MAX.
    const int maximum = static_cast<int>(std::clamp<long>(estimated, 0, INT_MAX));
    // The range shrinks the value with its signals blocked: a shorter
    // estimate must not seek.
    {
        const QSignalBlocker blocker(_progressBar);
        _progressBar->setMaximum(maximum);
    }
    _progressBar->setSingleStep(std::max(1, maximum / steps_per_single_step));
    _progressBar->setPageStep(std::max(1, maximum / steps_per_page_step));
    // Comes after setMaximum() because the slider clamps the progress value to its current range:
    // with 80 of 100 decoded and the idle maximum of 1 still set, 80 would be cut to 1.
    _progressBar->setProgressValue(static_cast<int>(std::clamp<long>(available, INT_MIN, INT_MAX)));
}

// The end of a recording is noticed here: the playback no longer plays.
void PlayWidget::trackTime()
{
    if (isPlaying())
        updatePlaybackPosition(static_cast<int>(std::min<unsigned>(_playback.position(), INT_MAX)));
    else
        playbackStopped();
}

void PlayWidget::updatePlaybackPosition(int position)
{
    {
        // Unblocked, each timer tick would pass through trackVoiceChangedValue() and seek the
        // playback to the position just read from it.
        const QSignalBlocker blocker(_progressBar);
        _progressBar->setValue(std::max(0, position));
    }
    _progressBar->update();
}

// The timer rests during the drag, or its ticks would pull the slider back to the playing
// position. The paused state must be read before pause(), which would otherwise make each drag
// look as if it began paused.
void PlayWidget::trackVoiceStartDrag()
{
    _positionTimer.stop();
    _pausedBeforeDrag = _playback.isPaused();
    _playback.pause();
}

// Runs for each value the user's move gives the slider. With 4000 decoded, a move to 9000 sets the
// slider back to 4000; that change calls this slot again, and 4000 passes the check and is sought.
void PlayWidget::trackVoiceChangedValue(int value)
{
    const int position = std::max(0, value);
    if (!_sound || position <= _sound->availableLength())
    {
        _playback.setPosition(static_cast<unsigned>(position));
        return;
    }
    // Seeking never goes past the decoded part: the slider moves back to its
    // end, which seeks there through this slot again.
    _progressBar->setValue(static_cast<int>(std::min<int64_t>(_sound->availableLength(), INT_MAX)));
}

void PlayWidget::trackVoiceEndDrag()
{
    // A playback paused before the drag stays paused at its new position, with the timer still
    // stopped.
    if (_pausedBeforeDrag)
        return;
    _playback.resume();
    _positionTimer.start();
}

// Takes the value through volume() rather than the argument, so the range check applies here too.
// With nothing playing there is nothing to do: play() reads the slider when it starts.
void PlayWidget::setVolume(int sliderValue)
{
    if (isPlaying())
        _playback.setVolume(static_cast<unsigned>(volume()));
}
