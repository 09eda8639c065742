/*
 * Plays sounds and files through the playback handler and checks the samples written, the reported
 * state and the engine's use count. Each test first installs an output suited to its question: a
 * WAV writer for exact samples, a fake one for counting blocks and failing to open, a silent one
 * for the rest. The handler reports each start through a signal that the fixture records. That
 * normally happens within the play call, but when the engine cannot open it comes only once the
 * test fires the engine's clock.
 */
#include "sound/sound_playback_handler.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "fakes/fake_output.h"
#include "fakes/test_user_sound.h"
#include "sound/output/no_sound_output.h"
#include "sound/output/wav_writer_output.h"
#include "sound/playback_volume.h"
#include "sound_test_support.h"

namespace {

using SoundOutput::WavWriterOutput;

// Two read chunks' worth of samples, none of them zero, so that the sound's
// start is the first non-zero sample the WAV writer wrote.
std::vector<int16_t> testSamples()
{
    // Half a second at 8000 Hz. Even indices give values from 1000 up; odd ones are 6000 lower and
    // could be zero only if the remainder were 5000, but an odd index times 37 leaves an odd
    // remainder.
    std::vector<int16_t> samples(4000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(1000 + (i * 37) % 9000 - (i % 2) * 6000);
    return samples;
}

class PlaybackHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The signal is overloaded, so qOverload picks the form with the user data. Without a
        // receiver object the lambda runs directly when the signal is emitted, so results are
        // there as soon as the play call returns.
        QObject::connect(
            &handler,
            qOverload<SoundEngine::SoundEngineResult, void*>(&SoundEngine::SoundPlaybackHandler::playbackStarted),
            [this](SoundEngine::SoundEngineResult result, void* userData) {
                started.push_back(result);
                startedUserData = userData;
            });
    }

    void TearDown() override { std::remove(wavPath.c_str()); }

    void useWavWriter()
    {
        // Rate and channel count match the mono test sounds, so written samples can be compared
        // one to one.
        testEngine(std::make_unique<WavWriterOutput>(wavPath, SoundOutput::MixFormat{8000, 1},
                                                     WavWriterOutput::Pacing::as_fast_as_possible));
    }

    // Plays the whole sound through the WAV writer and returns what was
    // written from the sound's first sample on.
    std::vector<int16_t> playToWav(TestUserSound& sound, unsigned percents)
    {
        useWavWriter();
        handler.playUserSound(&sound, percents, &sound);
        // The start must have been reported already, and exactly once.
        EXPECT_EQ(std::vector<SoundEngine::SoundEngineResult>{0}, started);
        // The second empty read comes a block after the last samples were written.
        EXPECT_TRUE(waitUntil([&] { return sound.failedReads >= 2; }));
        // Stopping gives back the handler's use of the engine and so closes the output; only then
        // is the file read.
        handler.stop();
        std::vector<int16_t> written = readWavSamples(wavPath);
        // Silence mixed before the sound began is skipped. If nothing but silence was written the
        // result is empty, and the callers' size checks fail.
        size_t first = 0;
        while (first < written.size() && written[first] == 0)
            ++first;
        return std::vector<int16_t>(written.begin() + first, written.end());
    }

    const std::string wavPath = temporaryPath("played.wav");
    SoundEngine::SoundPlaybackHandler handler;
    std::vector<SoundEngine::SoundEngineResult> started;
    void* startedUserData = nullptr;
};

TEST_F(PlaybackHandlerTest, FullVolumePlaysTheSamplesUnchanged)
{
    const std::vector<int16_t> samples = testSamples();
    TestUserSound sound(samples);
    const std::vector<int16_t> written = playToWav(sound, 100);
    EXPECT_EQ(&sound, startedUserData);
    // Silence may follow the sound, so the file can be longer and only its beginning is compared.
    ASSERT_GE(written.size(), samples.size());
    EXPECT_EQ(samples, std::vector<int16_t>(written.begin(), written.begin() + samples.size()));
    EXPECT_EQ(1, sound.closeCalls);
}

TEST_F(PlaybackHandlerTest, HalfVolumeScalesByTheChannelVolume)
{
    const std::vector<int16_t> samples = testSamples();
    TestUserSound sound(samples);
    const std::vector<int16_t> written = playToWav(sound, 50);
    ASSERT_GE(written.size(), samples.size());
    // Half of 255 is rounded up to 128, so a sample of 1000 comes out near 502. The tolerance of 1
    // leaves room for rounding.
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_NEAR(samples[i] * 128.0 / 255.0, written[i], 1.0) << "sample " << i;
}

TEST_F(PlaybackHandlerTest, VolumeAboveFullAmplifiesAndClips)
{
    const std::vector<int16_t> samples = testSamples();
    TestUserSound sound(samples);
    const std::vector<int16_t> written = playToWav(sound, 160);
    ASSERT_GE(written.size(), samples.size());
    // 160 % amplifies four times. Sample 240 is 9880, which would become 39520 and is cut to
    // 32767, while the lowest value, -4999, gives -19996 and stays whole.
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(std::clamp(samples[i] * 4, -32768, 32767), written[i]) << "sample " << i;
}

TEST_F(PlaybackHandlerTest, GainStagePassesThroughChannelCountsItDoesNotHandle)
{
    // Three equal channels, mixed down to the mono file: unamplified at 160 %.
    std::vector<int16_t> samples;
    for (int16_t s : testSamples())
        samples.insert(samples.end(), {s, s, s});
    TestUserSound sound(samples, 3);
    const std::vector<int16_t> written = playToWav(sound, 160);
    ASSERT_GE(written.size(), samples.size() / 3);
    // Three frames' equal values mix down to that same value, so the first channel of each frame
    // is the expected output.
    for (size_t i = 0; i < samples.size() / 3; ++i)
        ASSERT_NEAR(samples[3 * i], written[i], 1.0) << "sample " << i;
}

TEST_F(PlaybackHandlerTest, VolumeMapsToChannelVolumeAndAmplification)
{
    testEngine(std::make_unique<SoundOutput::NoSoundOutput>());
    TestUserSound sound(testSamples(), 1, true);
    // The volume is read back from a playing channel, so something has to play first.
    handler.playUserSound(&sound, 100);
    struct Case
    {
        unsigned percents;
        int volume;
        double ratio;
    };
    // Volume reads back truncated from the layer's float, so 128 may read 127.
    for (const Case& c : {Case{100, 255, 1.0}, Case{50, 128, 1.0}, Case{160, 255, 4.0}, Case{0, 0, 1.0}})
    {
        // Up to 100 % only the channel volume changes; above that it stays at 255 and the ratio
        // does the rest. The helper functions are checked for the exact values, the handler only
        // to within 1.
        EXPECT_EQ(0, handler.setVolume(c.percents));
        EXPECT_NEAR(c.volume, handler.volume(), 1) << c.percents;
        EXPECT_EQ(c.volume, SoundEngine::channelVolumeForPercents(c.percents));
        EXPECT_DOUBLE_EQ(c.ratio, SoundEngine::amplificationForPercents(c.percents));
    }
    handler.stop();
}

TEST(PlaybackVolumeTest, RatioAboveFullNeverDropsBelowOne)
{
    // The ratios here fit (percents - 100) / 15 with a floor of 1: 130 gives 2, 250 gives 10, and
    // 101, which would give 0.07, is raised to 1.
    EXPECT_DOUBLE_EQ(1.0, SoundEngine::amplificationForPercents(101));
    EXPECT_DOUBLE_EQ(1.0, SoundEngine::amplificationForPercents(115));
    EXPECT_DOUBLE_EQ(2.0, SoundEngine::amplificationForPercents(130));
    EXPECT_DOUBLE_EQ(10.0, SoundEngine::amplificationForPercents(250));
    // 2.55 is rounded up to 3, and percentages above 100 do not go beyond 255.
    EXPECT_EQ(3, SoundEngine::channelVolumeForPercents(1));
    EXPECT_EQ(255, SoundEngine::channelVolumeForPercents(300));
}

TEST_F(PlaybackHandlerTest, PauseHoldsThePosition)
{
    auto state = std::make_shared<FakeOutputState>();
    testEngine(std::make_unique<FakeOutput>(state));
    TestUserSound sound(testSamples(), 1, true);
    handler.playUserSound(&sound, 100);
    // Pausing before anything was read would prove nothing, so playback must have moved first.
    ASSERT_TRUE(waitUntil([&] { return handler.position() > 0; }));
    ASSERT_EQ(0, handler.pause());
    EXPECT_TRUE(handler.isPaused());
    // A paused sound still counts as playing.
    EXPECT_TRUE(handler.isPlaying());
    // The pause waited for a block in progress: from here on nothing moves.
    const unsigned held = handler.position();
    // Also noted, since the sound could be read further without the position showing it.
    const int reads = sound.dataCalls;
    // Two read chunks written: past the one block that may have been mixed
    // before the pause, more than a chunk mixed after it, which a channel
    // still playing would have had to read anew.
    const long chunk = sound.bufferLength() / 2;
    const long written = state->frames;
    // The output goes on being written while the channel is paused, so its frame count serves as
    // the clock for this wait.
    ASSERT_TRUE(waitUntil([&] { return state->frames >= written + 2 * chunk; }));
    EXPECT_EQ(held, handler.position());
    EXPECT_EQ(reads, sound.dataCalls);
    // Called on a paused handler, the toggle resumes.
    ASSERT_EQ(0, handler.pauseResume());
    EXPECT_TRUE(waitUntil([&] { return handler.position() > held; }));
    handler.stop();
}

TEST_F(PlaybackHandlerTest, EndOfTheSoundIsNoticed)
{
    testEngine(std::make_unique<SoundOutput::NoSoundOutput>());
    TestUserSound sound(testSamples());
    handler.playUserSound(&sound, 100);
    EXPECT_TRUE(handler.isPlaying());
    EXPECT_TRUE(waitUntil([&] { return !handler.isPlaying(); }));
    // The position stays at the end after playback is over. The handler still holds the finished
    // channel until the first stop, and the second stop finds none.
    EXPECT_EQ(sound.soundLength(), handler.position());
    EXPECT_EQ(0, handler.stop());
    EXPECT_EQ(-1, handler.stop());
}

TEST_F(PlaybackHandlerTest, PlayingAnotherSoundStopsTheFirst)
{
    testEngine(std::make_unique<SoundOutput::NoSoundOutput>());
    TestUserSound first(testSamples(), 1, true);
    TestUserSound second(testSamples(), 1, true);
    handler.playUserSound(&first, 100);
    // Needs no stop in between: the handler stops and closes the first sound itself, while the
    // engine remains open for the second.
    handler.playUserSound(&second, 100);
    EXPECT_EQ(1, first.closeCalls);
    EXPECT_EQ((std::vector<SoundEngine::SoundEngineResult>{0, 0}), started);
    EXPECT_TRUE(soundEngineInstance()->isOpen());
    handler.stop();
    // One use per play, one release per stop: the engine is closed again.
    EXPECT_FALSE(soundEngineInstance()->isOpen());
}

TEST_F(PlaybackHandlerTest, EngineThatCannotOpenLeavesTheHandlerIdle)
{
    auto state = std::make_shared<FakeOutputState>();
    // One failure for the attempt made by the play call and one for the retry when the clock
    // fires.
    state->failingOpens = 2;
    testEngine(std::make_unique<FakeOutput>(state));
    TestUserSound sound(testSamples());
    int marker = 0;
    handler.playUserSound(&sound, 100, &marker);
    // No answer yet: the handler is still waiting for the retry.
    EXPECT_TRUE(started.empty());
    ASSERT_TRUE(testEngineClock().fire());
    EXPECT_EQ(std::vector<SoundEngine::SoundEngineResult>{SoundEngine::SER_OPEN_FAILED}, started);
    // The user data must be kept through the wait and come with the late answer.
    EXPECT_EQ(&marker, startedUserData);
    EXPECT_FALSE(handler.isPlaying());
    EXPECT_EQ(-1, handler.stop());
    // The sound is closed even though it never got to play.
    EXPECT_EQ(1, sound.closeCalls);
}

TEST_F(PlaybackHandlerTest, StopWhileTheEngineWaitsIgnoresItsLateAnswer)
{
    auto state = std::make_shared<FakeOutputState>();
    // Only the first attempt fails, so the engine can open later, after the handler has been
    // stopped.
    state->failingOpens = 1;
    testEngine(std::make_unique<FakeOutput>(state));
    TestUserSound sound(testSamples());
    handler.playUserSound(&sound, 100);
    // No channel exists yet, so stop returns -1, but it must still cancel the pending start.
    EXPECT_EQ(-1, handler.stop());
    // Another user opens the engine; the stopped handler must stay idle.
    soundEngineInstance()->use();
    // The result is not checked, because it does not matter whether a retry was still pending.
    testEngineClock().fire();
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(handler.isPlaying());
    soundEngineInstance()->release();
}

TEST_F(PlaybackHandlerTest, UserSoundThatDoesNotOpenFailsTheStart)
{
    testEngine(std::make_unique<SoundOutput::NoSoundOutput>());
    TestUserSound sound(testSamples());
    sound.failOpen = true;
    handler.playUserSound(&sound, 100);
    EXPECT_EQ(std::vector<SoundEngine::SoundEngineResult>{-1}, started);
    EXPECT_FALSE(handler.isPlaying());
    // The engine did open, so the failed start has to give its use back without any call to stop.
    EXPECT_FALSE(soundEngineInstance()->isOpen());
}

// Writes a mono 16-bit PCM file at 8000 Hz with the plain 44-byte header, independently of the WAV
// writer under test.
void writePcmWav(const std::string& path, const std::vector<int16_t>& samples)
{
    std::ofstream file(path, std::ios::binary);
    // WAV numbers are little-endian, so the lowest byte goes first: 8000 in four bytes is 40 1F 00
    // 00.
    auto put = [&file](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.put(static_cast<char>(value >> (8 * i)));
    };
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    file << "RIFF";
    // The RIFF size counts what follows it: the remaining 36 header bytes and the data, 8036 for
    // 4000 samples.
    put(36 + dataBytes, 4);
    file << "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(8000, 4);
    // Bytes per second, 8000 * 2, followed by the bytes per frame and the bits per sample.
    put(16000, 4);
    put(2, 2);
    put(16, 2);
    file << "data";
    put(dataBytes, 4);
    for (int16_t s : samples)
        put(static_cast<uint16_t>(s), 2);
}

TEST_F(PlaybackHandlerTest, PlayedFileIsRemovedOnceOnStop)
{
    const std::string filePath = temporaryPath("to_remove.wav");
    const std::vector<int16_t> samples = testSamples();
    writePcmWav(filePath, samples);
    useWavWriter();
    handler.playFile(QString::fromStdString(filePath), 100,
                     SoundEngine::PlaybackDoneActions().set(SoundEngine::pda_RemoveFile));
    EXPECT_EQ(std::vector<SoundEngine::SoundEngineResult>{0}, started);
    // The sound ends by itself, but stop is still needed to carry out the removal.
    EXPECT_TRUE(waitUntil([&] { return !handler.isPlaying(); }));
    EXPECT_EQ(0, handler.stop());
    EXPECT_FALSE(std::ifstream(filePath).good());
    EXPECT_EQ(-1, handler.stop());
    // Read only after the stop has closed the output.
    std::vector<int16_t> written = readWavSamples(wavPath);
    const auto first = std::find_if(written.begin(), written.end(), [](int16_t s) { return s != 0; });
    ASSERT_GE(written.end() - first, static_cast<long>(samples.size()));
    EXPECT_EQ(samples, std::vector<int16_t>(first, first + samples.size()));
}

TEST_F(PlaybackHandlerTest, MissingFileFailsTheStart)
{
    testEngine(std::make_unique<SoundOutput::NoSoundOutput>());
    handler.playFile(QString::fromStdString(temporaryPath("missing.wav")), 100);
    // The engine opens here and the file does not, so the answer is -1 and not SER_OPEN_FAILED.
    EXPECT_EQ(std::vector<SoundEngine::SoundEngineResult>{-1}, started);
    EXPECT_EQ(-1, handler.stop());
}

} // namespace
