/*
 * Plays user sounds, sample buffers and files through their channel classes and checks the limits
 * and return codes, 0 for success and -1 for failure. The fixture installs a silent output, takes
 * one use of the engine before each test and gives it back afterwards. A derived fixture swaps in
 * an output that can be stalled, which separates what has been read from what has been heard.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "fakes/test_user_sound.h"
#include "sound/amplified_sound_user_channel_info.h"
#include "sound/file_channel_info.h"
#include "sound/output/no_sound_output.h"
#include "sound/sound_buffer_channel_info.h"
#include "sound_test_support.h"

namespace {

using namespace SoundEngine;

// The channels need an open engine; each test holds one use of it.
class ChannelInfoTest : public ::testing::Test
{
protected:
    // The virtual makeOutput is called here and not in a constructor, so a derived fixture's
    // version runs with its members already built.
    void SetUp() override
    {
        engine = testEngine(makeOutput());
        engine->use();
        ASSERT_TRUE(engine->isOpen());
    }

    // GoogleTest runs this even after a fatal failure in SetUp, so the use taken there is given
    // back.
    void TearDown() override { engine->release(); }

    virtual std::unique_ptr<SoundOutput::Output> makeOutput() { return std::make_unique<SoundOutput::NoSoundOutput>(); }

    fmodSoundEngine* engine = nullptr;
    TestUserSound sound{std::vector<int16_t>(16000, 1000)};
};

TEST_F(ChannelInfoTest, VolumeIsKeptWithinRange)
{
    AmplifiedSoundUserChannelInfo channel(&sound);
    ASSERT_EQ(0, channel.play(255));
    struct Case
    {
        int set;
        int read;
    };
    // Requests are clamped to 0..255 and still succeed: 300 reads back as 255 and -5 as 0.
    for (const Case& c : {Case{300, 255}, Case{-5, 0}, Case{255, 255}, Case{0, 0}})
    {
        EXPECT_EQ(0, channel.setVolume(c.set));
        EXPECT_EQ(c.read, channel.volume()) << c.set;
    }
    EXPECT_EQ(0, channel.stop());
}

TEST_F(ChannelInfoTest, AmplificationIsNeverNegative)
{
    AmplifiedSoundUserChannelInfo channel(&sound);
    EXPECT_EQ(0, channel.setAmplification(1.4));
    EXPECT_DOUBLE_EQ(1.4, channel.amplification());
    // A negative ratio is accepted and stored as 0, not refused.
    EXPECT_EQ(0, channel.setAmplification(-2));
    EXPECT_DOUBLE_EQ(0.0, channel.amplification());
}

TEST_F(ChannelInfoTest, UserSoundThatDoesNotOpenCreatesNothing)
{
    sound.failOpen = true;
    AmplifiedSoundUserChannelInfo channel(&sound);
    EXPECT_EQ(-1, channel.play(255));
    EXPECT_FALSE(channel.isPlaying());
    EXPECT_EQ(-1, channel.stop());
    EXPECT_EQ(0, sound.dataCalls);
}

// The channel's own count of the frames it has played.
class PlayedFramesProbe : public AmplifiedSoundUserChannelInfo
{
public:
    using AmplifiedSoundUserChannelInfo::AmplifiedSoundUserChannelInfo;

    // Asks the underlying channel, whereas position() tells how far the sound has been read. The
    // two differ by what is still waiting in the output.
    unsigned playedFrames() const
    {
        unsigned played = 0;
        channel().getPosition(&played, SoundOutput::TimeUnit::pcm);
        return played;
    }
};

// The no-sound output, held after a given number of blocks until let go, so
// what has been heard stands still however loaded the machine is.
class HeldOutput : public SoundOutput::NoSoundOutput
{
public:
    // blocksLeft: blocks still to write before the hold; negative for none.
    explicit HeldOutput(std::shared_ptr<std::atomic<int>> blocksLeft) : _blocksLeft(std::move(blocksLeft)) {}

    std::chrono::nanoseconds timeUntilReady(bool lastBlockAudible) override
    {
        // At zero the output keeps answering that it needs another millisecond, so no further
        // block gets written until the count changes.
        if (_blocksLeft->load() == 0)
            return std::chrono::milliseconds(1);
        return NoSoundOutput::timeUntilReady(lastBlockAudible);
    }
    SoundOutput::Result write(const float* samples, unsigned frames) override
    {
        // Only a positive count goes down: 1 allows one block and then holds at 0, while a
        // negative count stays negative and never holds.
        if (_blocksLeft->load() > 0)
            _blocksLeft->fetch_sub(1);
        return NoSoundOutput::write(samples, frames);
    }

private:
    // Shared with the test, which goes on steering the count after the output has been handed to
    // the engine.
    const std::shared_ptr<std::atomic<int>> _blocksLeft;
};

class HeldChannelInfoTest : public ChannelInfoTest
{
protected:
    std::unique_ptr<SoundOutput::Output> makeOutput() override { return std::make_unique<HeldOutput>(blocksLeft); }

    // Held from the start: the mixer writes blocks of silence as soon as it opens.
    std::shared_ptr<std::atomic<int>> blocksLeft = std::make_shared<std::atomic<int>>(0);
};

// The output reads a quarter second ahead of what is heard: the playback
// ends when that part has been heard too, not when the sound has been read.
TEST_F(HeldChannelInfoTest, UserChannelEndsOnceTheLastSampleReadHasBeenPlayed)
{
    // 2000 samples at 8000 Hz last a quarter second.
    TestUserSound quarter{std::vector<int16_t>(2000, 1000)};
    PlayedFramesProbe channel(&quarter);
    ASSERT_EQ(0, channel.play(255));
    // One block mixed: the whole quarter second read, almost none of it heard.
    blocksLeft->store(1);
    ASSERT_TRUE(waitUntil([&] { return channel.position() == channel.soundLength(); }));
    ASSERT_EQ(0, channel.pause());
    // Reading is complete at this point but hearing is not, so the channel must still count as
    // playing.
    EXPECT_LT(channel.playedFrames(), 2000u);
    EXPECT_TRUE(channel.isPlaying());
    ASSERT_EQ(0, channel.resume());
    // A negative count lifts the hold for good and lets the rest be heard.
    blocksLeft->store(-1);
    ASSERT_TRUE(waitUntil([&] { return !channel.isPlaying(); }));
    // Exactly the sound's own length: silence mixed after its end must not be counted.
    EXPECT_EQ(2000u, channel.playedFrames());
    EXPECT_EQ(0, channel.stop());
}

TEST_F(ChannelInfoTest, UserChannelReportsTheSoundsPositionAndClosesItOnStop)
{
    AmplifiedSoundUserChannelInfo channel(&sound);
    ASSERT_EQ(0, channel.play(255));
    EXPECT_TRUE(channel.isPlaying());
    EXPECT_EQ(8000, channel.frequency());
    // Positions count samples, and the end itself is allowed: 16000 at 8000 Hz is 2000 ms. Beyond
    // the end, 20000 is refused.
    ASSERT_EQ(0, channel.setPosition(16000));
    EXPECT_EQ(2000u, channel.playingTimeMs());
    EXPECT_EQ(-1, channel.setPosition(20000));
    EXPECT_EQ(0, channel.stop());
    EXPECT_EQ(-1, channel.stop());
    EXPECT_EQ(2, sound.closeCalls);
}

TEST_F(ChannelInfoTest, PauseAndResumeAreIdempotent)
{
    AmplifiedSoundUserChannelInfo channel(&sound);
    ASSERT_EQ(0, channel.play(255));
    EXPECT_FALSE(channel.isPaused());
    // Resuming a channel that is not paused succeeds and changes nothing, as does the second pause
    // below.
    EXPECT_EQ(0, channel.resume());
    EXPECT_EQ(0, channel.pause());
    EXPECT_EQ(0, channel.pause());
    EXPECT_TRUE(channel.isPaused());
    EXPECT_EQ(0, channel.resume());
    EXPECT_FALSE(channel.isPaused());
    EXPECT_EQ(0, channel.setFrequency(16000));
    EXPECT_EQ(16000, channel.frequency());
    EXPECT_EQ(0, channel.stop());
}

TEST_F(ChannelInfoTest, BufferChannelPlaysWithoutAmplification)
{
    SampleBuffer buffer;
    ASSERT_EQ(0, buffer.alloc(800, 16, 1, 8000));
    EXPECT_EQ(800u, buffer.samples());
    EXPECT_EQ(16, buffer.bits());
    EXPECT_EQ(1, buffer.channels());
    EXPECT_EQ(8000, buffer.frequency());
    SoundBufferChannelInfo channel(buffer);
    EXPECT_EQ(0, channel.setAmplification(1.0));
    // This channel has no gain stage, so only a ratio of 1.0 is accepted, and a refused ratio
    // leaves the old one in place.
    EXPECT_EQ(-1, channel.setAmplification(2.0));
    EXPECT_DOUBLE_EQ(1.0, channel.amplification());
    ASSERT_EQ(0, channel.play(255));
    EXPECT_EQ(800u, channel.soundLength());
    // A tenth of a second: over soon.
    EXPECT_TRUE(waitUntil([&] { return !channel.isPlaying(); }));
    EXPECT_EQ(0, channel.stop());
    {
        // Offsets are in bytes. The buffer holds 800 * 2 = 1600, so 200 bytes from 1500 give 100
        // up to the end and 100 more from the start. The inner scope ends the lock before the
        // buffer is released.
        SampleBuffer::ScopedLock lock(buffer, 1500, 200);
        ASSERT_TRUE(lock.isLocked());
        EXPECT_EQ(100u, lock.firstLength());
        EXPECT_EQ(100u, lock.secondLength());
    }
    EXPECT_EQ(0, buffer.release());
    EXPECT_EQ(-1, buffer.release());
}

TEST_F(ChannelInfoTest, FileChannelWithoutInnerChannelAnswersDefaults)
{
    FileChannelInfo channel("/nonexistent/file.wav");
    EXPECT_EQ(-1, channel.pause());
    EXPECT_FALSE(channel.isPlaying());
    EXPECT_EQ(0u, channel.position());
    EXPECT_DOUBLE_EQ(1.0, channel.amplification());
    // The inner channel cannot be made for a missing file, so play fails and stop still finds
    // nothing to stop.
    EXPECT_EQ(-1, channel.play(255));
    EXPECT_EQ(-1, channel.stop());
}

TEST(ChannelInfoDeathTest, UserChannelNeedsASound)
{
    // The pattern is matched against the error output of the process that dies in the constructor.
    EXPECT_DEATH(AmplifiedSoundUserChannelInfo channel(nullptr), "userSound");
}

} // namespace
