/*
 * Drives the recording handler against a fake output that captures a known ramp, and checks its
 * signals, sample count and saved WAV bytes. The fixture points the shared engine at the fake and
 * collects the signals in started, stopped and levels. Expected audio comes from running the same
 * resampler and leveller over the ramp, so what is checked is how the handler joins them. Tests
 * that compare audio first wait until the whole ramp is captured and only then let the handler
 * tick, so that it sees one block. The last two tests use a buffer session and the monitor's
 * frequency rule without the handler.
 */
#include "sound/sound_recording_handler.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "fakes/fake_output.h"
#include "sound/buffer_recording_session.h"
#include "sound/monitor_pacing.h"
#include "sound/output/system.h"
#include "sound/recording_leveller.h"
#include "sound/recording_resampler.h"
#include "sound_test_support.h"

namespace {

using SoundEngine::SoundEngineResult;

// What the fake record driver captures: a ramp 1, 2, ... 3000.
const unsigned ramp_samples = 3000;
// The whole filter periods of it that reach the output.
const unsigned converted_ramp = ramp_samples - ramp_samples % 11;

// A file that cannot be opened gives an empty vector, which the size check in expectPcmWavHeader
// then reports.
std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at)
{
    // The top byte is widened to unsigned before the shift: as an int, a byte of 0x80 or more
    // would reach the sign bit. Nothing checks the range, so the caller must know that four bytes
    // follow at.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

uint16_t le16(const std::vector<uint8_t>& bytes, size_t at)
{
    // Low byte first: 0x40, 0x1F gives 0x1F40, which is 8000.
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The ramp as the handler should leave it when it arrives in one block:
// resampled to 8 kHz, cut to 16 bits, levelled as a first block.
std::vector<int16_t> levelledRamp(int* level)
{
    // 3000 % 11 is 8, so 2992 samples go in; the last 8 do not fill a filter period.
    std::vector<double> ramp(converted_ramp);
    for (unsigned i = 0; i < converted_ramp; ++i)
        ramp[i] = i + 1;
    SoundEngine::RecordingResampler resampler;
    std::vector<double> resampled(SoundEngine::RecordingResampler::outputRoom(converted_ramp));
    // The buffer starts at the resampler's upper bound and shrinks to the count that process()
    // returns, so no unused tail reaches the leveller.
    resampled.resize(resampler.process(ramp.data(), converted_ramp, resampled.data(), resampled.size()));
    // Converting double to int16_t drops the fraction, it does not round; rounding here would
    // change the expected samples.
    std::vector<int16_t> samples(resampled.begin(), resampled.end());
    SoundEngine::RecordingLeveller leveller;
    *level = leveller.level(samples.data(), static_cast<int>(samples.size()), 0).levelPercents;
    return samples;
}

// The data size is in bytes, two for each sample. A failed ASSERT leaves only this helper, not the
// test that called it.
void expectPcmWavHeader(const std::vector<uint8_t>& bytes, uint32_t dataBytes)
{
    // Comes first because the reads below go up to byte 43 without a check of their own.
    ASSERT_EQ(44 + dataBytes, bytes.size());
    EXPECT_EQ(0, memcmp(bytes.data(), "RIFF", 4));
    // The RIFF size leaves out the first 8 bytes of the file: 44 + dataBytes - 8.
    EXPECT_EQ(dataBytes + 36, le32(bytes, 4));
    EXPECT_EQ(0, memcmp(bytes.data() + 8, "WAVEfmt ", 8));
    EXPECT_EQ(16u, le32(bytes, 16));
    EXPECT_EQ(1, le16(bytes, 20));
    EXPECT_EQ(1, le16(bytes, 22));
    EXPECT_EQ(8000u, le32(bytes, 24));
    // Bytes per second: 8000 samples of one channel at 2 bytes each.
    EXPECT_EQ(16000u, le32(bytes, 28));
    EXPECT_EQ(2, le16(bytes, 32));
    EXPECT_EQ(16, le16(bytes, 34));
    EXPECT_EQ(0, memcmp(bytes.data() + 36, "data", 4));
    EXPECT_EQ(dataBytes, le32(bytes, 40));
}

class RecordingHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The handler's timers need an event dispatcher.
        if (!QCoreApplication::instance())
            _application = std::make_unique<QCoreApplication>(_argc, _argv);
        state->recordDrivers = 1;
        // The engine is a singleton that outlives the test, so only the output behind it is
        // replaced here.
        engine = testEngine(std::make_unique<FakeOutput>(state));
        handler = std::make_unique<SoundEngine::SoundRecordingHandler>();
        // The lambdas write to members of the fixture, so the handler must be gone before those
        // members are.
        QObject::connect(handler.get(), &SoundEngine::SoundRecordingHandler::recordStarted,
                         [this](SoundEngineResult result) { started.push_back(result); });
        QObject::connect(handler.get(), &SoundEngine::SoundRecordingHandler::recordStopped, [this] { ++stopped; });
        QObject::connect(handler.get(), &SoundEngine::SoundRecordingHandler::updateRecordingLevel,
                         [this](int level) { levels.push_back(level); });
    }

    void TearDown() override
    {
        // Members are destroyed in reverse order, which would take the signal lists and the
        // application away before the handler; the explicit reset turns that round.
        handler.reset();
        std::remove(wavPath.c_str());
    }

    // The position starts at 0, so a wait for the end of the ramp simply goes on until the driver
    // reports one.
    unsigned recordPosition()
    {
        unsigned position = 0;
        engine->instance()->getRecordPosition(0, &position);
        return position;
    }

    const std::string wavPath = temporaryPath("recording.wav");
    // Shared with the fake output, so a test can still change the driver count after the output
    // was handed over.
    std::shared_ptr<FakeOutputState> state = std::make_shared<FakeOutputState>();
    fmodSoundEngine* engine = nullptr;
    std::unique_ptr<SoundEngine::SoundRecordingHandler> handler;
    std::vector<SoundEngineResult> started;
    int stopped = 0;
    std::vector<int> levels;

private:
    // QCoreApplication keeps referring to argc and argv for its whole life, so they are members
    // declared before it and destroyed after it.
    int _argc = 1;
    char _name[12] = "sound_tests";
    char* _argv[2] = {_name, nullptr};
    std::unique_ptr<QCoreApplication> _application;
};

TEST_F(RecordingHandlerTest, ResamplesTo8kHzLevelsAndSavesAsWav)
{
    handler->record(10);
    ASSERT_EQ(std::vector<SoundEngineResult>{0}, started);
    EXPECT_TRUE(handler->isRecording());
    EXPECT_TRUE(engine->isOpen());
    ASSERT_TRUE(waitUntil([&] { return recordPosition() == ramp_samples; }));

    // Stands in for a timer tick. With the whole ramp already captured, one call must take all of
    // it.
    handler->trackTime();
    int level = 0;
    const std::vector<int16_t> expected = levelledRamp(&level);
    // Two samples come out for eleven in: 2992 * 2 / 11 = 544.
    ASSERT_EQ(544u, expected.size());
    EXPECT_EQ(544, handler->samples());
    EXPECT_EQ(std::vector<int>{level}, levels);

    // Saving while the recording still runs also ends it: stop() is not called here, yet
    // recordStopped arrives once.
    ASSERT_EQ(0, handler->saveFile(QString::fromStdString(wavPath)));
    EXPECT_EQ(1, stopped);
    EXPECT_FALSE(handler->isRecording());
    EXPECT_FALSE(engine->isOpen()) << "the engine is released";
    const std::vector<uint8_t> bytes = fileBytes(wavPath);
    expectPcmWavHeader(bytes, 2 * 544);
    EXPECT_EQ(expected, readWavSamples(wavPath));
}

TEST_F(RecordingHandlerTest, StopsByItselfAtTheMaximumLength)
{
    // Started before record(), so the measured time can only be longer than the recording, and the
    // lower bound below holds on a slow machine.
    QElapsedTimer elapsed;
    elapsed.start();
    handler->record(1);
    ASSERT_EQ(std::vector<SoundEngineResult>{0}, started);
    handler->setRealtimePlayback(true);
    // The ticks run only in the event loop, so they all come after the whole
    // ramp is in, however late a starved machine runs them: the first, an
    // even one, takes it all and reports its level; the later ones get no new
    // input and report nothing.
    ASSERT_TRUE(waitUntil([&] { return recordPosition() == ramp_samples; }));
    // A handler that never stops ends the loop here and fails the ASSERT below instead of blocking
    // the run.
    const QDeadlineTimer hang(std::chrono::duration_cast<std::chrono::milliseconds>(kHangBound).count());
    while (stopped == 0 && !hang.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);

    ASSERT_EQ(1, stopped);
    EXPECT_GE(elapsed.elapsed(), 1000) << "never short of the maximum length";
    int level = 0;
    levelledRamp(&level);
    // Multiplying first keeps the division exact: 5984 / 11 = 544.
    EXPECT_EQ(2 * converted_ramp / 11, static_cast<unsigned>(handler->samples()));
    EXPECT_EQ(std::vector<int>{level}, levels);
    EXPECT_FALSE(engine->isOpen()) << "the monitor playback and the recording both released the engine";
    ASSERT_EQ(0, handler->saveFile(QString::fromStdString(wavPath)));
    expectPcmWavHeader(fileBytes(wavPath), 2 * 544);
}

TEST_F(RecordingHandlerTest, WithoutRecordDriversRecordingIsUnavailable)
{
    // Takes effect although the output was already selected in SetUp, because the fake reads the
    // shared state.
    state->recordDrivers = 0;
    handler->record(2);
    // The failure is reported through recordStarted itself, and no recordStopped follows it.
    EXPECT_EQ(std::vector<SoundEngineResult>{SoundEngine::SER_RECORDING_UNAVAILABLE}, started);
    EXPECT_FALSE(handler->isRecording());
    EXPECT_EQ(0, stopped);
    EXPECT_FALSE(engine->isOpen()) << "a failed start releases the engine";

    // The output was made before the start failed: an empty recording.
    ASSERT_EQ(0, handler->saveFile(QString::fromStdString(wavPath)));
    expectPcmWavHeader(fileBytes(wavPath), 0);
}

TEST_F(RecordingHandlerTest, NothingToStopOrSaveBeforeARecording)
{
    // Both calls return -1, and the refused save must not leave even an empty file behind.
    EXPECT_EQ(-1, handler->stop());
    EXPECT_EQ(-1, handler->saveFile(QString::fromStdString(wavPath)));
    EXPECT_FALSE(std::ifstream(wavPath).good());
    EXPECT_EQ(0, stopped);
}

TEST_F(RecordingHandlerTest, SessionRecordsOnceOrRoundAndRound)
{
    // The session is used without the handler, so the test holds the engine open itself; release()
    // at the end pairs with this.
    engine->use();
    ASSERT_TRUE(engine->isOpen());
    SoundEngine::SampleBuffer buffer;
    // Samples are 16-bit mono, so sample index starts at byte 2 * index. The value is copied out
    // while the lock is held.
    auto sampleAt = [&](unsigned index) {
        SoundEngine::SampleBuffer::ScopedLock lock(buffer, 2 * index, 2);
        int16_t value = 0;
        memcpy(&value, lock.first(), 2);
        return value;
    };

    ASSERT_EQ(0, buffer.alloc(1000, 16, 1, 44100));
    {
        // The inner scope ends this session before the next one records into the same buffer.
        SoundEngine::BufferRecordingSession once(&buffer, SoundEngine::rsm_OneTimeRecording);
        ASSERT_EQ(0, once.record());
        ASSERT_TRUE(waitUntil([&] { return once.samples() == 1000; }));
        // Sample i of the ramp is i + 1, so the last one is 1000; a second lap would have left
        // 2000 here.
        EXPECT_EQ(1000, sampleAt(999)) << "stops when the buffer is full";
    }
    {
        SoundEngine::BufferRecordingSession looped(&buffer, SoundEngine::rsm_LoopedRecording);
        ASSERT_EQ(0, looped.record());
        // 3000 samples fill the 1000-sample buffer three times, and the third lap writes 2001 to
        // 3000.
        ASSERT_TRUE(waitUntil([&] { return sampleAt(0) == 2001; })) << "the last lap over the first";
        EXPECT_EQ(3000, sampleAt(999));
        EXPECT_EQ(0, looped.stop());
        EXPECT_EQ(-1, looped.stop());
    }
    buffer.release();
    engine->release();
}

TEST(MonitorPacingTest, MonitorTrailsTheRecordingBy600To1200Samples)
{
    struct Case
    {
        long distance;
        int frequency;
    };
    // Both ends of the range belong to it: -1200 and -600 keep 8000, while one sample further
    // behind speeds the monitor up to 8100 and one closer slows it to 7900.
    for (const Case& c : {Case{-1300, 8100}, Case{-1201, 8100}, Case{-1200, 8000}, Case{-800, 8000}, Case{-600, 8000},
                          Case{-599, 7900}, Case{0, 7900}, Case{500, 7900}})
        EXPECT_EQ(c.frequency, SoundEngine::monitorFrequencyForDistance(c.distance)) << c.distance;
}

} // namespace
