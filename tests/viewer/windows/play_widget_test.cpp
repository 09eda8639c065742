/*
 * Drives a PlayWidget through playing, pausing, dragging, volume changes, stopping and failed
 * starts, and compares its controls with two fixed states, playing and idle. The fixture plays the
 * decoder's part: it appends codes to a WAV file and emits the decoder's signals by hand, so a
 * test decides how much of the recording exists at each moment. The stream takes those signals,
 * and the widget plays from the stream. A test therefore feeds the stream, by startDownload or
 * openFile, before it calls play(). Message boxes go into a list instead of onto the screen.
 */
#include "viewer/windows/play_widget.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/fmod_sound_engine.h"
#include "sound_off.h"
#include "test_wav.h"
#include "viewer/playback/decoder.h"
#include "viewer/playback/wav_stream.h"
#include "viewer/translatable_string.h"
#include "viewer/windows/message_boxes.h"

namespace {

// Upper bound for the waits. qWaitFor returns as soon as its condition holds, so the full ten
// seconds pass only when a test fails.
const int wait_ms = 10000;
// Turns an estimate in seconds into the progress bar's unit, which is samples: 60 s are 480000.
const int samples_per_second = 8000;

// Sends the release without a press before it. sendEvent delivers directly, so the widget has
// handled the event when this returns and a test can check the result on the next line. The button
// list is empty because the left button is already up when a release arrives.
void sendMouseRelease(QWidget* widget)
{
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// Goes straight to the given widget, which therefore needs neither the focus nor a visible window.
void sendSpaceRelease(QWidget* widget)
{
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QCoreApplication::sendEvent(widget, &release);
}

class PlayWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useNoSoundEngine();
        // The lambda holds the fixture's address, so it must not stay installed after the test;
        // TearDown puts the earlier presenter back.
        _previousPresenter = Pemtor::setMessageBoxPresenter([this](const Pemtor::MessageBoxRequest& request) {
            boxes << request.text;
            return 1;
        });
    }
    void TearDown() override
    {
        // Stops first, while a box raised by stopping would still land in this fixture's list and
        // while the stream still exists.
        widget.stop();
        Pemtor::setMessageBoxPresenter(_previousPresenter);
    }

    // A download that has decoded `samples` and then stalls.
    void startDownload(size_t samples, long estimatedSeconds = 60)
    {
        // The decoder is attached before its first signal, since Qt doesn't keep a signal for
        // receivers that connect later.
        stream.setDecoder(&decoder, estimatedSeconds);
        const QString path = _dir.filePath("growing.wav");
        _wav = std::make_unique<GrowingWav>(path);
        emit decoder.startedDecoding(path);
        decode(samples);
    }
    void decode(size_t samples)
    {
        // The codes are in the file before the signal announces them. Needs startDownload first,
        // which creates _wav. The signal carries the file size and the sample count, one byte a
        // sample after a 44-byte header: 4000 samples are announced as 4044 and 4000.
        _wav->append(audibleCodes(samples));
        emit decoder.blockDecoded(_wav->count() + 44, _wav->count());
    }
    void finishDownload()
    {
        // As in decode, the file is complete before the signal says so.
        _wav->finish();
        emit decoder.stoppedDecoding(true);
    }

    // The widget doesn't have to be playing when play() returns, so this waits for it. The stream
    // must already have been fed.
    void play()
    {
        widget.play(&stream, "Call of today");
        ASSERT_TRUE(QTest::qWaitFor([this] { return widget.isPlaying(); }, wait_ms));
    }

    // The play and pause buttons share one place: just one of them shows, play while paused and
    // pause while playing. isHidden is asked rather than isVisible, because the widget is never
    // shown here and isVisible would be false for both.
    void expectPlayingControls(bool paused)
    {
        EXPECT_TRUE(widget.isPlaying());
        EXPECT_EQ(paused, widget.isPaused());
        EXPECT_EQ(paused, !widget._playButton->isHidden());
        EXPECT_EQ(paused, widget._pauseButton->isHidden());
        EXPECT_TRUE(widget._playButton->isEnabled());
        EXPECT_TRUE(widget._stopButton->isEnabled());
        EXPECT_TRUE(widget._progressBar->isEnabled());
    }

    // Whether play is enabled isn't part of being idle; it follows the last setPlayEnabled, so the
    // caller states it. The empty bar stands at 0 of 1.
    void expectIdleControls(bool playEnabled)
    {
        EXPECT_FALSE(widget.isPlaying());
        EXPECT_FALSE(widget._playButton->isHidden());
        EXPECT_TRUE(widget._pauseButton->isHidden());
        EXPECT_EQ(playEnabled, widget._playButton->isEnabled());
        EXPECT_FALSE(widget._stopButton->isEnabled());
        EXPECT_FALSE(widget._progressBar->isEnabled());
        EXPECT_EQ(0, widget._progressBar->value());
        EXPECT_EQ(1, widget._progressBar->maximum());
        EXPECT_TRUE(widget._infoLabel->text().isEmpty());
    }

    // Declared first and so destroyed last: the directory goes only after the widget, the stream
    // and the growing file.
    QTemporaryDir _dir;
    // Only its signals are used: the test emits what has been decoded.
    Pemtor::Decoder decoder;
    // Declared before the widget, which keeps a pointer to it, so that the widget is destroyed
    // first.
    Pemtor::WavStream stream;
    PlayWidget widget;
    QStringList boxes;

private:
    std::unique_ptr<GrowingWav> _wav;
    Pemtor::MessageBoxPresenter _previousPresenter;
};

TEST_F(PlayWidgetTest, StartsIdleWithTheFormsPicturesAndVolume)
{
    EXPECT_EQ("PlayForm", widget.objectName());
    expectIdleControls(false);
    EXPECT_EQ(PlayWidget::default_volume, widget._volume->value());
    EXPECT_EQ(PlayWidget::max_volume, widget._volume->maximum());
    EXPECT_EQ(Qt::Horizontal, widget._progressBar->orientation());
    // Pictures are compared as QImage, which compares pixels; QPixmap has no such comparison.
    EXPECT_EQ(QPixmap(":/images/playback/play_hov.png").toImage(), widget._playButton->hoverPixmap().toImage());
    EXPECT_EQ(QPixmap(":/images/playback/stop_dis.png").toImage(), widget._stopButton->disabledPixmap().toImage());
    EXPECT_EQ(QPixmap(":/images/playback/volume.png").toImage(), widget._volumeIcon->pixmap().toImage());
    EXPECT_EQ(QSize(22, 22), PlayForm::qt_get_icon(0).size());
    EXPECT_EQ(QSize(22, 22), PlayForm::qt_get_icon(1).size());
    EXPECT_TRUE(PlayForm::qt_get_icon(2).isNull());

    widget.setPlayEnabled(true);
    EXPECT_TRUE(widget._playButton->isEnabled());
    // A click on play while idle only asks by signal. The widget stays idle until someone calls
    // play() with a stream.
    QSignalSpy requested(&widget, &PlayWidget::playFileRequested);
    sendMouseRelease(widget._playButton);
    EXPECT_EQ(1, requested.count()) << "the window decides what to play";
    EXPECT_FALSE(widget.isPlaying());
}

TEST(PlayFormTest, WidgetsTextsAndTabOrder)
{
    PlayForm form;
    struct Widget
    {
        QWidget* widget;
        const char* name;
        const char* className;
        const char* toolTip;
        const char* whatsThisTitle;
    };
    const Widget widgets[] = {
        {form._infoLabel, "_infoLabel", "QLabel", "", ""},
        {form._volume, "_volume", "QSlider", "Sound volume", "<b>Volume Control</b>"},
        {form._playButton, "_playButton", "ClickableQLabel", "Play", "<b>Play Button</b>"},
        {form._pauseButton, "_pauseButton", "ClickableQLabel", "Pause", "<b>Pause Button</b>"},
        {form._stopButton, "_stopButton", "ClickableQLabel", "Stop", "<b>Stop Button</b>"},
        {form._progressBar, "_progressBar", "ProgressSlider", "", "<b>Playback Tracker</b>"},
        {form._volumeIcon, "_volumeIcon", "QLabel", "Sound volume", "<b>Volume Control</b>"},
    };
    for (const Widget& w : widgets)
    {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(w.name, w.widget->objectName());
        // Both sides are C strings here, so EXPECT_EQ would compare addresses. The name and the
        // tool tip are compared with a QString and so by content.
        EXPECT_STREQ(w.className, w.widget->metaObject()->className());
        EXPECT_EQ(w.toolTip, w.widget->toolTip());
        // An empty title gives an empty prefix, which any text starts with, so such a row leaves
        // the help text unchecked.
        const QString help = *w.whatsThisTitle ? QString(w.whatsThisTitle) + "\n<br><br>\n" : QString();
        EXPECT_TRUE(w.widget->whatsThis().startsWith(help)) << w.widget->whatsThis().toStdString();
    }
    EXPECT_EQ("PlayForm", form.windowTitle());
    EXPECT_EQ(QSize(591, 47), form.size());
    EXPECT_EQ(Qt::Vertical, form._volume->orientation());
    EXPECT_EQ(form._volume, form._volumeIcon->buddy());
    EXPECT_EQ(Qt::TabFocus, form._progressBar->focusPolicy());
    // The focus chain holds widgets that Tab skips too, so the walk passes over them. It also ends
    // on coming back to the bar, or it would go round forever if nothing else took the focus.
    QWidget* next = form._progressBar->nextInFocusChain();
    while (next != form._progressBar && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    EXPECT_EQ(form._volume, next) << "tab order";
    EXPECT_EQ(PlayForm::qt_get_icon(0).toImage(), form._volumeIcon->pixmap().toImage()) << "icon 0 until the widget";
}

TEST_F(PlayWidgetTest, ButtonsAndSpacePauseAndResume)
{
    // Half a second of sound from a download that stays open. Running out of samples doesn't end
    // the playback, so the checks below don't race against its end.
    startDownload(4000);
    play();
    EXPECT_EQ("Call of today", widget._infoLabel->text());
    expectPlayingControls(false);

    sendMouseRelease(widget._pauseButton);
    expectPlayingControls(true);
    sendSpaceRelease(widget._playButton);
    expectPlayingControls(false);
    widget.pauseOrResume();
    expectPlayingControls(true);
    widget.pauseOrResume();
    expectPlayingControls(false);

    sendMouseRelease(widget._stopButton);
    expectIdleControls(false);
    EXPECT_EQ(nullptr, widget.stream());
    // Without a stream there is nothing to resume, so this must leave the widget idle.
    widget.pauseOrResume();
    EXPECT_FALSE(widget.isPlaying());
}

TEST_F(PlayWidgetTest, DraggingPastTheDecodedPartLandsOnItsEnd)
{
    startDownload(4000);
    play();
    // The bar spans the estimated 480000 samples, while its progress value marks the 4000 decoded
    // so far.
    EXPECT_EQ(60 * samples_per_second, widget._progressBar->maximum());
    EXPECT_EQ(4000, widget._progressBar->progressValue());

    // Has the effect of pressing the mouse on the slider: playback pauses for as long as the
    // slider is held.
    widget._progressBar->setSliderDown(true);
    EXPECT_TRUE(widget.isPaused());
    // 200000 is inside the bar's range but past the 4000 decoded samples, so both the slider and
    // the stream land on 4000.
    widget._progressBar->setValue(200000);
    EXPECT_EQ(4000, widget._progressBar->value());
    EXPECT_EQ(4000u, stream.position());
    widget._progressBar->setValue(1000);
    EXPECT_EQ(1000u, stream.position());
    widget._progressBar->setSliderDown(false);
    expectPlayingControls(false);
}

TEST_F(PlayWidgetTest, DraggingWhilePausedStaysPaused)
{
    startDownload(4000);
    play();
    // Paused by the user before the drag, so releasing the slider must not resume as it does in
    // the test above.
    widget.pauseOrResume();
    widget._progressBar->setSliderDown(true);
    widget._progressBar->setValue(2500);
    widget._progressBar->setSliderDown(false);
    expectPlayingControls(true);
    EXPECT_EQ(2500u, stream.position());
}

TEST_F(PlayWidgetTest, VolumeReachesARunningPlaybackOnly)
{
    const unsigned before = widget.playbackVolume();
    widget._volume->setValue(200);
    EXPECT_EQ(before, widget.playbackVolume()) << "nothing plays";

    startDownload(4000);
    play();
    EXPECT_EQ(200u, widget.playbackVolume()) << "starts at the slider's volume";
    widget._volume->setValue(30);
    EXPECT_EQ(30u, widget.playbackVolume());

    widget.stop();
    widget._volume->setValue(90);
    // The slider moved to 90 after the stop, so the volume of the last playback, 30, is still
    // reported.
    EXPECT_EQ(30u, widget.playbackVolume());
}

TEST_F(PlayWidgetTest, FailedStartsShowTheirBoxAndStayIdle)
{
    struct Case
    {
        SoundEngine::SoundEngineResult result;
        QString text;
    };
    const Case cases[] = {
        {SoundEngine::SER_FAILED, Pemtor::translate(tsPlaybackError)},
        {SoundEngine::SER_NO_DRIVERS, Pemtor::translate(tsNoAudioDevice)},
        {SoundEngine::SER_OPEN_FAILED, Pemtor::translate(tsAudioDriverError).arg(soundEngineInstance()->driverName())},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.result);
        boxes.clear();
        // Leftover text, so that the idle check proves the label is cleared and wasn't just empty
        // all along.
        widget._infoLabel->setText("stale");
        widget.playbackStarted(c.result);
        EXPECT_EQ(QStringList{c.text}, boxes);
        expectIdleControls(false);
    }
    // The list is emptied in each round, so this is the last case's box, the one that names the
    // driver.
    EXPECT_TRUE(boxes.front().contains("(" + soundEngineInstance()->driverName() + ")"));
}

TEST_F(PlayWidgetTest, TurnsIdleOnceTheWholeRecordingWasPlayed)
{
    const QString path = _dir.filePath("complete.wav");
    {
        // The block ends the writer before the stream opens the finished file. 2400 samples play
        // for 0.3 s.
        GrowingWav wav(path);
        wav.append(audibleCodes(2400));
        wav.finish();
    }
    ASSERT_TRUE(stream.openFile(path));
    widget.setPlayEnabled(true);
    play();
    EXPECT_EQ(2400, widget._progressBar->maximum());
    // Waits for the cleared label, which shows that the widget itself has turned idle, before the
    // other controls are compared.
    ASSERT_TRUE(QTest::qWaitFor([this] { return widget._infoLabel->text().isEmpty(); }, wait_ms));
    expectIdleControls(true);
    EXPECT_EQ(&stream, widget.stream()) << "kept until the next play or stop";
}

TEST_F(PlayWidgetTest, AStalledDownloadNeverEndsThePlayback)
{
    // With an estimate of 0 the bar's length can come only from what is decoded. 1600 samples are
    // played after 0.2 s.
    startDownload(1600, 0);
    play();
    ASSERT_TRUE(QTest::qWaitFor([this] { return stream.position() == 1600; }, wait_ms));
    // Several position ticks while only silence can be played.
    QTest::qWait(3 * PlayWidget::position_interval_ms);
    expectPlayingControls(false);

    decode(800);
    finishDownload();
    // Once the download has ended the length is no estimate any more: 1600 + 800 samples.
    EXPECT_EQ(2400, widget._progressBar->maximum());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !widget.isPlaying(); }, wait_ms));
    ASSERT_TRUE(QTest::qWaitFor([this] { return widget._infoLabel->text().isEmpty(); }, wait_ms));
    expectIdleControls(false);
}

TEST_F(PlayWidgetTest, StepSizesFollowTheEstimatedLength)
{
    struct Case
    {
        long available;
        long estimated;
        int single;
        int page;
        int progress;
    };
    // A single step is a hundredth and a page a tenth of the estimate, rounded down but at least
    // 1: 199 gives 1 and 19, 15 gives 1 and 1. The progress is kept between 0 and the estimate, so
    // 40 of 15 becomes 15 and -3 becomes 0.
    const Case cases[] = {{500, 1000, 10, 100, 500}, {150, 150, 1, 15, 150}, {40, 15, 1, 1, 15}, {-3, 199, 1, 19, 0}};
    for (const Case& c : cases)
    {
        widget.soundLengthChanged(c.available, c.estimated);
        EXPECT_EQ(c.estimated, widget._progressBar->maximum());
        EXPECT_EQ(c.single, widget._progressBar->singleStep()) << c.estimated;
        EXPECT_EQ(c.page, widget._progressBar->pageStep()) << c.estimated;
        EXPECT_EQ(c.progress, widget._progressBar->progressValue()) << c.estimated;
    }
}

} // namespace
