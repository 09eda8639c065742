/*
 * Drives the output system's sounds, channels and recording over a fake output, and checks the WAV
 * writer on its own. Mixing goes on while a test runs, so the tests watch the counters in the
 * state shared with the fake output and wait for conditions instead of sleeping. A system is
 * created, given its output, initialised and at last released, and the output can no longer be
 * changed once it is initialised. Streams get their samples through a read callback that finds its
 * test data in the sound's user data.
 */
#include "sound/output/system.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "fakes/fake_output.h"
#include "sound/output/wav_writer_output.h"
#include "sound_test_support.h"

namespace {

using namespace SoundOutput;

// A system over a fake output with one record driver, opened per test.
class OutputSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before init, so that the fake output has a recording driver to offer from the start.
        state->recordDrivers = 1;
        ASSERT_EQ(ok, System::create(&system));
        ASSERT_EQ(ok, system->setOutputBackend(std::make_unique<FakeOutput>(state)));
        // Four channels: the limit that ChannelLimitIsKept runs into.
        ASSERT_EQ(ok, system->init(4));
    }

    void TearDown() override { system->release(); }

    // Called while a block is mixed, hence the atomic counter. It fills the buffer with a
    // constant, 64 bytes being 32 samples, and reports no end, so the stream goes on until it is
    // stopped or released.
    static Result countingRead(const Sound& sound, void* buffer, unsigned bytes)
    {
        static_cast<std::atomic<int>*>(sound.userData())->fetch_add(1);
        std::fill(static_cast<int16_t*>(buffer), static_cast<int16_t*>(buffer) + bytes / 2, int16_t(100));
        return ok;
    }

    // The stream keeps only the bare pointer, so the counter must outlive the last read.
    Sound countingStream(std::atomic<int>* calls)
    {
        StreamInfo info;
        info.readBytes = 64;
        info.read = &countingRead;
        info.userData = calls;
        Sound sound;
        EXPECT_EQ(ok, system->createStream(info, &sound));
        return sound;
    }

    // Shared with the fake output, so the test can still look into it after the system has taken
    // the output over.
    std::shared_ptr<FakeOutputState> state = std::make_shared<FakeOutputState>();
    System* system = nullptr;
};

// A stream whose third read waits until the test lets it go, in the middle
// of a block; bounded, so that a failing test ends.
struct Held_Read
{
    static Result read(const Sound& sound, void* buffer, unsigned bytes)
    {
        auto* held = static_cast<Held_Read*>(sound.userData());
        std::unique_lock<std::mutex> lock(held->mutex);
        // Only the third call holds; later ones pass straight through.
        if (++held->calls == 3)
        {
            held->holding = true;
            held->changed.notify_all();
            // Waiting gives up the mutex, without which neither release() nor wait_until_holding()
            // could get in. The predicate also covers a release that came before this read.
            held->changed.wait_for(lock, std::chrono::seconds(60), [held] { return held->let_go; });
        }
        std::fill(static_cast<int16_t*>(buffer), static_cast<int16_t*>(buffer) + bytes / 2, int16_t(100));
        return ok;
    }

    // False means no third read came within 30 seconds. A read already held is noticed at once,
    // since the predicate is checked before waiting.
    bool wait_until_holding()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [this] { return holding; });
    }

    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        let_go = true;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    bool holding = false;
    bool let_go = false;
};

// Whether the thread sits in a futex wait: blocked on a lock.
bool blockedOnALock(pid_t thread)
{
    // Linux puts the number of the system call a thread is blocked in first in this file. For a
    // running thread it holds a word instead, the extraction fails and the answer is false. The
    // path takes the kernel's thread id, which is why the caller uses gettid.
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    return file >> number && number == SYS_futex;
}

// A pause waits for the block being mixed: from its return on, the position
// holds. One that does not wait is back while the block's read is held, and
// the rest of the block moves the position after it.
TEST_F(OutputSystemTest, PauseWaitsForTheBlockBeingMixed)
{
    Held_Read held;
    StreamInfo info;
    // Small reads make the third one fall inside a block, with part of the block mixed before it
    // and part still to come.
    info.readBytes = 64;
    info.read = &Held_Read::read;
    info.userData = &held;
    Sound sound;
    ASSERT_EQ(ok, system->createStream(info, &sound));
    Channel channel;
    ASSERT_EQ(ok, system->playSound(sound, false, &channel));
    ASSERT_TRUE(held.wait_until_holding());

    std::atomic<bool> paused{false};
    std::atomic<pid_t> pausing{0};
    // A plain variable is enough: it is read only after the join.
    unsigned at_pause = 0;
    std::thread pauser([&] {
        // Published before the pause is tried, so the wait below knows which thread to look at; 0
        // means not started yet.
        pausing = ::gettid();
        channel.setPaused(true);
        channel.getPosition(&at_pause, TimeUnit::pcm);
        paused = true;
    });
    // The read is let go only once the pause has either come back (it did not
    // wait) or is seen waiting for the block; a busy machine may start the
    // pausing thread late, so no time stands for either.
    ASSERT_TRUE(waitUntil([&] { return paused || (pausing != 0 && blockedOnALock(pausing)); }));
    // Counted while the block is still held, so one more write means that this very block has been
    // finished.
    const int written = state->writes;
    held.release();
    pauser.join();
    ASSERT_TRUE(waitUntil([&] { return state->writes > written; }, std::chrono::seconds(30)));
    unsigned now = 0;
    ASSERT_EQ(ok, channel.getPosition(&now, TimeUnit::pcm));
    // Had the pause returned early, the rest of the held block would have moved the position past
    // the one noted.
    EXPECT_EQ(at_pause, now);
    // Rules out agreement merely because nothing was ever played.
    EXPECT_GT(now, 0u);
    channel.stop();
    sound.release();
}

TEST_F(OutputSystemTest, ReleasedStreamIsNeverReadAgain)
{
    std::atomic<int> calls{0};
    Sound sound = countingStream(&calls);
    Channel channel;
    ASSERT_EQ(ok, system->playSound(sound, false, &channel));
    // Several reads prove that the stream is in use by the mixer when it is released.
    ASSERT_TRUE(waitUntil([&] { return calls > 2; }));
    ASSERT_EQ(ok, sound.release());
    const int seen = calls;
    // Two more blocks written: at least one was mixed wholly after the release.
    const int written = state->writes;
    ASSERT_TRUE(waitUntil([&] { return state->writes >= written + 2; }));
    EXPECT_EQ(seen, calls);
    // The channel loses its sound with the release, but may report the end a little later, so this
    // is waited for.
    EXPECT_TRUE(waitUntil([&] {
        bool playing = true;
        channel.isPlaying(&playing);
        return !playing;
    }));
    EXPECT_EQ(err_invalid_handle, sound.release());
}

TEST_F(OutputSystemTest, StoppedChannelRefusesFurtherCalls)
{
    std::atomic<int> calls{0};
    Sound sound = countingStream(&calls);
    Channel channel;
    // Started paused, so the callback is never called and the count is still 0 at the end.
    ASSERT_EQ(ok, system->playSound(sound, true, &channel));
    // A stream plays on one channel at a time.
    Channel second;
    EXPECT_EQ(err_busy, system->playSound(sound, false, &second));
    EXPECT_EQ(ok, channel.stop());
    // Stopping ends the handle: further commands are refused, while isPlaying below still succeeds
    // and answers false.
    EXPECT_EQ(err_invalid_handle, channel.stop());
    EXPECT_EQ(err_invalid_handle, channel.setVolume(0.5f));
    bool playing = true;
    EXPECT_EQ(ok, channel.isPlaying(&playing));
    EXPECT_FALSE(playing);
    EXPECT_EQ(0, calls);
}

TEST_F(OutputSystemTest, ChannelLimitIsKept)
{
    Sound sample;
    ASSERT_EQ(ok, system->createSound(SampleFormat::pcm16, 1, 8000, 8000, &sample));
    // One more than the limit. Paused channels take up a place too, and stopping one frees it for
    // the fifth sound.
    Channel channels[5];
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(ok, system->playSound(sample, true, &channels[i]));
    EXPECT_EQ(err_channel_limit, system->playSound(sample, true, &channels[4]));
    channels[0].stop();
    EXPECT_EQ(ok, system->playSound(sample, true, &channels[4]));
}

TEST_F(OutputSystemTest, OneTimeRecordingFillsTheSampleAndStops)
{
    Sound sample;
    // 1000 mono samples of two bytes each: 2000 bytes, an eighth of a second at 8000 Hz.
    ASSERT_EQ(ok, system->createSound(SampleFormat::pcm16, 1, 8000, 1000, &sample));
    ASSERT_EQ(ok, system->recordStart(0, sample, false));
    ASSERT_TRUE(waitUntil([&] {
        bool recording = true;
        system->isRecording(0, &recording);
        return !recording;
    }));
    unsigned position = 0;
    EXPECT_EQ(ok, system->getRecordPosition(0, &position));
    EXPECT_EQ(1000u, position);
    void* first = nullptr;
    unsigned firstLength = 0;
    // Locking from the start to the end does not wrap, so no second part is asked for.
    ASSERT_EQ(ok, sample.lock(0, 2000, &first, &firstLength, nullptr, nullptr));
    ASSERT_EQ(2000u, firstLength);
    const int16_t* samples = static_cast<const int16_t*>(first);
    // The fake input numbers its samples from 1, so the first and last values show that none was
    // lost or shifted.
    EXPECT_EQ(1, samples[0]);
    EXPECT_EQ(1000, samples[999]);
    EXPECT_EQ(ok, sample.unlock());
    EXPECT_EQ(err_invalid_param, sample.unlock());
}

TEST_F(OutputSystemTest, LoopedRecordingWrapsRound)
{
    Sound sample;
    ASSERT_EQ(ok, system->createSound(SampleFormat::pcm16, 1, 8000, 1000, &sample));
    ASSERT_EQ(ok, system->recordStart(0, sample, true));
    // The fake input captures 3000 samples: the last thousand remain.
    ASSERT_TRUE(waitUntil([&] {
        void* first = nullptr;
        unsigned length = 0;
        // The last sample lies at byte 1998. It holds 1000, then 2000, then 3000 as the recording
        // goes round, so 3000 means the third round is complete.
        if (sample.lock(1998, 2, &first, &length, nullptr, nullptr) != ok)
            return false;
        const bool done = *static_cast<int16_t*>(first) == 3000;
        // Unlocked on each try, so that the next one can lock again.
        sample.unlock();
        return done;
    }));
    // Starts at 1 so that the expected 0, 3000 modulo 1000, must really have been written by the
    // call.
    unsigned position = 1;
    EXPECT_EQ(ok, system->getRecordPosition(0, &position));
    EXPECT_EQ(0u, position);
    EXPECT_EQ(ok, system->recordStop(0));
    EXPECT_EQ(err_record, system->recordStop(0));
}

TEST_F(OutputSystemTest, RecordingNeedsARecordDriver)
{
    Sound sample;
    ASSERT_EQ(ok, system->createSound(SampleFormat::pcm16, 1, 8000, 1000, &sample));
    // With one driver only index 0 exists.
    EXPECT_EQ(err_no_driver, system->recordStart(1, sample, false));
}

TEST_F(OutputSystemTest, BadFilesAreRefused)
{
    const std::string path = temporaryPath("bad.wav");
    Sound sound;
    EXPECT_EQ(err_file, system->createFileStream(temporaryPath("missing.wav"), &sound));
    {
        std::ofstream file(path, std::ios::binary);
        file << "RIFF\x10\0\0\0WAVEfm";
    }
    EXPECT_EQ(err_file, system->createFileStream(path, &sound));
    {
        std::ofstream file(path, std::ios::binary);
        // A complete fmt chunk with format tag 7 where PCM has 1, so the file can be parsed but
        // its format is refused. The explicit length keeps the zero bytes.
        file.write("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x07\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0", 36);
    }
    EXPECT_EQ(err_format, system->createFileStream(path, &sound));
    // Failed calls leave the handle empty.
    EXPECT_FALSE(sound);
    std::remove(path.c_str());
}

TEST(OutputSystemSetUpTest, SettingsOnlyBeforeInit)
{
    System* system = nullptr;
    ASSERT_EQ(ok, System::create(&system));
    ASSERT_EQ(ok, system->setOutput(OutputType::no_sound));
    int count = 0;
    EXPECT_EQ(ok, system->getNumDrivers(&count));
    EXPECT_EQ(1, count);
    // The comma makes the call come first and compares the count it has set.
    EXPECT_EQ(0, (system->getRecordNumDrivers(&count), count));
    EXPECT_EQ(err_no_driver, system->setDriver(1));
    EXPECT_EQ(err_invalid_param, system->setDSPBufferSize(0, 4));
    Channel channel;
    Sound sample;
    // Sounds can be created before init, but not played.
    ASSERT_EQ(ok, system->createSound(SampleFormat::pcm8, 1, 8000, 10, &sample));
    EXPECT_EQ(err_not_initialised, system->playSound(sample, false, &channel));
    ASSERT_EQ(ok, system->init(1));
    EXPECT_EQ(err_initialised, system->setDSPBufferSize(512, 2));
    EXPECT_EQ(err_initialised, system->setOutput(OutputType::default_device));
    EXPECT_EQ(ok, system->close());
    EXPECT_EQ(ok, system->release());
}

TEST(WavWriterOutputTest, HeaderDescribesTheData)
{
    const std::string path = temporaryPath("header.wav");
    WavWriterOutput output(path, MixFormat{8000, 2}, WavWriterOutput::Pacing::as_fast_as_possible);
    MixFormat format;
    ASSERT_EQ(ok, output.open(0, BufferSettings(), &format));
    EXPECT_EQ(8000, format.rate);
    const float block[] = {0.5f, -0.5f, 2.0f, -2.0f};
    // The length counts frames: two of them, each with a left and a right value.
    ASSERT_EQ(ok, output.write(block, 2));
    output.close();
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A 44-byte header and 2 frames * 2 channels * 2 bytes = 8 bytes of data. The RIFF size leaves
    // out its first 8 bytes, hence 44 at offset 4.
    ASSERT_EQ(52u, bytes.size());
    EXPECT_EQ(0, std::memcmp(bytes.data(), "RIFF", 4));
    EXPECT_EQ(44u, bytes[4]);
    EXPECT_EQ(2u, bytes[22]);
    EXPECT_EQ(8u, bytes[40]);
    // 0.5 * 32768 is 16384, and values beyond full scale are clipped, not wrapped round.
    EXPECT_EQ((std::vector<int16_t>{16384, -16384, 32767, -32768}), readWavSamples(path));
    EXPECT_EQ(err_file,
              WavWriterOutput("/nonexistent/dir/x.wav", MixFormat{8000, 1}, WavWriterOutput::Pacing::real_time)
                  .open(0, BufferSettings(), &format));
    std::remove(path.c_str());
}

} // namespace
