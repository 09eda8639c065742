/*
 * Checks a sound stream that plays a WAV file while a decoder may still be writing it. Most of the
 * stream tests append to a file, emit the decoder's signals by hand and read buffers directly, and
 * one follows a real decoding run. The playback tests send the stream through the sound engine,
 * whose output is recorded to another WAV and compared sample by sample. Zero samples mark silence
 * there, so the test audio must decode to non-zero values. The engine and the frame counter are
 * shared by the whole program, so each playback test installs its own engine and closes it
 * afterwards.
 */
#include "common/wait_until.h"
#include "viewer/playback/wav_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "capture_builder.h"
#include "decoder_harness.h"
#include "esl/esl_singleton.h"
#include "media/fms_file.h"
#include "media/fms_wav_format.h"
#include "media/fms_write_file.h"
#include "media/ulaw_sample.h"
#include "sound/fmod_sound_engine.h"
#include "sound/output/wav_writer_output.h"
#include "sound/sound_playback_handler.h"
#include "test_wav.h"
#include "viewer/playback/decoder.h"
#include "viewer/windows/message_boxes.h"
#include "common/temp_folder.h"

namespace {

using Lengths = std::pair<long, long>;

// One µ-law code gives one sample, so an index into the codes is also an index into the samples
// and a position in the stream.
std::vector<int16_t> decodedSamples(const std::vector<uint8_t>& codes)
{
    std::vector<int16_t> samples;
    for (uint8_t code : codes)
        samples.push_back(ulawDecodeSample(code));
    return samples;
}

// Leaves out padding and pauses, whose length depends on timing, so that what remains can be
// compared exactly with the decoded codes.
std::vector<int16_t> nonZero(const std::vector<int16_t>& samples)
{
    std::vector<int16_t> audible;
    std::copy_if(samples.begin(), samples.end(), std::back_inserter(audible), [](int16_t s) { return s != 0; });
    return audible;
}

// Keeps the stream, a decoder that serves as a source of signals, and records of the announced
// lengths and the box texts. Nothing here needs the sound engine; the playback fixture below adds
// it.
class WavStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each pair holds the available samples first and the estimated total second, in the order
        // of the signals, so tests can compare the whole history.
        QObject::connect(&stream, &Pemtor::WavStream::soundLengthChanged,
                         [this](long available, long estimated) { lengths.emplace_back(available, estimated); });
        _previousPresenter = Pemtor::setMessageBoxPresenter([this](const Pemtor::MessageBoxRequest& request) {
            messages << request.text;
            return 1;
        });
    }
    void TearDown() override { Pemtor::setMessageBoxPresenter(_previousPresenter); }

    QString path(const char* name) const { return _dir.filePath(name); }

    QString completeWav(const std::vector<uint8_t>& codes)
    {
        const QString wav = path("complete.wav");
        GrowingWav file(wav);
        file.append(codes);
        file.finish();
        return wav;
    }

    // Attached to the decoder, which has started writing an empty file.
    std::unique_ptr<GrowingWav> startDecoding(long estimatedSeconds = 60)
    {
        // The decoder is attached before its start is announced, and the file exists before the
        // signal that makes the stream open it. In another order the stream would miss the signal
        // or find no file.
        stream.setDecoder(&decoder, estimatedSeconds);
        auto wav = std::make_unique<GrowingWav>(path("growing.wav"));
        emit decoder.startedDecoding(path("growing.wav"));
        return wav;
    }

    void decode(GrowingWav& wav, const std::vector<uint8_t>& codes)
    {
        // The samples must be in the file before the signal says so, because a read may follow at
        // once.
        wav.append(codes);
        // The first number is the size of the file with its 44-byte header, the second the samples
        // decoded so far. With one byte per sample they differ by just 44.
        emit decoder.blockDecoded(wav.count() + 44, wav.count());
    }

    // data() for one buffer of the sound thread.
    std::vector<int16_t> read(bool expected = true)
    {
        // Filled with a value that is neither silence nor left to chance, so samples the stream
        // did not write cannot pass as its padding. 4000 bytes make 2000 samples.
        std::vector<int16_t> samples(stream.bufferLength() / 2, 0x5555);
        EXPECT_EQ(expected, stream.data(samples.data(), stream.bufferLength()));
        return samples;
    }

    QTemporaryDir _dir;
    // Only its signals are used: each test emits what has been decoded.
    Pemtor::Decoder decoder;
    Pemtor::WavStream stream;
    std::vector<Lengths> lengths;
    QStringList messages;

private:
    Pemtor::MessageBoxPresenter _previousPresenter;
};

TEST_F(WavStreamTest, IsAUserSoundOfSixteenBitSamplesAtEightKilohertz)
{
    // qobject_cast finds the interface through Qt's meta-object data, and must arrive at the same
    // subobject as the plain cast.
    SoundEngine::IUserSound* sound = qobject_cast<SoundEngine::IUserSound*>(&stream);
    EXPECT_EQ(sound, static_cast<SoundEngine::IUserSound*>(&stream));
    EXPECT_NE(nullptr, stream.qt_metacast("Pemtor::WavStream"));
    EXPECT_NE(nullptr, stream.qt_metacast("SoundEngine::IUserSound"));
    // 4000 bytes are 2000 samples of 16 bits, or 250 ms at 8 kHz. Later tests count on this size
    // when they work out their padding.
    EXPECT_EQ(4000u, stream.bufferLength());
    EXPECT_EQ(1, stream.channels());
    EXPECT_EQ(16, stream.bitness());
    EXPECT_TRUE(stream.isSigned());
    EXPECT_EQ(8000, stream.frequency());

    // Without a file the stream refuses to open, delivers no data and rejects even a seek to 0,
    // while its position reads 0.
    EXPECT_FALSE(stream.open());
    read(false);
    EXPECT_EQ(-1, stream.setPosition(0));
    EXPECT_EQ(0u, stream.position());
}

TEST_F(WavStreamTest, LengthStaysAheadOfTheDecodedPartUntilDecodingEnds)
{
    stream.setDecoder(&decoder, 60);
    EXPECT_EQ(Pemtor::WavStream::st_Attached, stream.state());
    EXPECT_FALSE(stream.open());

    GrowingWav wav(path("growing.wav"));
    emit decoder.startedDecoding(path("growing.wav"));
    EXPECT_EQ(Pemtor::WavStream::st_Decoding, stream.state());
    EXPECT_TRUE(stream.open());
    // The file itself holds no samples here: the lengths follow what the decoder reports and are
    // not measured from the file.
    emit decoder.blockDecoded(544, 500);
    // 60 seconds at 8000 samples give an estimate of 480000. Once 500000 are decoded the estimate
    // moves to 500001, one sample ahead, so playback that has caught up does not take this for the
    // end.
    emit decoder.blockDecoded(500044, 500000);
    EXPECT_EQ(500001u, stream.soundLength());
    emit decoder.stoppedDecoding(true);
    // The second stop comes when the stream is already complete. It must change nothing, which is
    // why the expected list has a single entry for the end.
    emit decoder.stoppedDecoding(false);
    EXPECT_EQ(Pemtor::WavStream::st_Complete, stream.state());
    EXPECT_EQ(500000, stream.availableLength());
    EXPECT_EQ(500000, stream.estimatedLength());
    EXPECT_EQ(500000u, stream.soundLength());

    const std::vector<Lengths> expected = {{0, 480000}, {500, 480000}, {500000, 500001}, {500000, 500000}};
    EXPECT_EQ(expected, lengths);
}

TEST_F(WavStreamTest, ShortOrUnknownEstimatesStillLeadUntilTheEnd)
{
    struct Case
    {
        long seconds;
        Lengths attached;
    };
    // Estimates of 0 and -5 seconds both become one sample, the smallest lead over nothing
    // decoded, while 1 second becomes 8000.
    for (const Case& c : {Case{0, {0, 1}}, Case{-5, {0, 1}}, Case{1, {0, 8000}}})
    {
        lengths.clear();
        auto wav = startDecoding(c.seconds);
        decode(*wav, audibleCodes(160));
        emit decoder.stoppedDecoding(true);
        // After 160 samples the total is the larger of 161 and the first estimate: 161 for the
        // unknown lengths, but still 8000 for one second. The end then brings it down to 160 in
        // each case.
        const Lengths decoded = {160, std::max(161L, c.attached.second)};
        EXPECT_EQ((std::vector<Lengths>{c.attached, decoded, {160, 160}}), lengths) << c.seconds;
    }
}

TEST_F(WavStreamTest, PadsWithSilenceWhereDecodingLagsAndEndsWithTheFile)
{
    stream.setDecoder(&decoder, 60);
    // Attached but without a file there is nothing to deliver, and a file with no samples yet
    // gives the same answer below.
    read(false);
    auto wav = startDecoding();
    read(false);

    const std::vector<uint8_t> first = audibleCodes(100);
    decode(*wav, first);
    // A buffer that gets even one sample counts as delivered: 100 decoded samples are followed by
    // 1900 zeros.
    std::vector<int16_t> samples = read();
    EXPECT_EQ(decodedSamples(first), std::vector<int16_t>(samples.begin(), samples.begin() + 100));
    EXPECT_EQ(std::vector<int16_t>(1900, 0), std::vector<int16_t>(samples.begin() + 100, samples.end()));
    read(false);
    // The position counts decoded samples, not padding. It stays at 100, so the next block is
    // played from its first sample instead of being skipped.
    EXPECT_EQ(100u, stream.position());

    const std::vector<uint8_t> second = audibleCodes(50, 3);
    decode(*wav, second);
    samples = read();
    EXPECT_EQ(decodedSamples(second), std::vector<int16_t>(samples.begin(), samples.begin() + 50));
    EXPECT_EQ(0, samples[50]);

    wav->finish();
    emit decoder.stoppedDecoding(true);
    // Once all 150 samples are read, the position equals the final length; this is how a reader
    // tells the real end from a lagging decoder, as both return false.
    read(false);
    EXPECT_EQ(stream.soundLength(), stream.position());
}

TEST_F(WavStreamTest, SeekingBeyondTheDecodedPartStopsAtItsEnd)
{
    auto wav = startDecoding();
    const std::vector<uint8_t> codes = audibleCodes(8000);
    decode(*wav, codes);

    // A seek too far succeeds but lands at 8000, the end of what is decoded, although the estimate
    // of 60 seconds would allow 10000.
    EXPECT_EQ(0, stream.setPosition(10000));
    EXPECT_EQ(8000u, stream.position());
    read(false);

    // An odd position shows that positions count samples: the buffer then holds codes 101 to 2100.
    // Taken as a byte offset into 16-bit output, it would fall in the middle of a sample.
    EXPECT_EQ(0, stream.setPosition(101));
    EXPECT_EQ(101u, stream.position());
    const std::vector<int16_t> samples = read();
    EXPECT_EQ(decodedSamples(std::vector<uint8_t>(codes.begin() + 101, codes.begin() + 2101)), samples);
}

TEST_F(WavStreamTest, CompleteFileIsAnnouncedWholeAndPlaysToItsEnd)
{
    const std::vector<uint8_t> codes = audibleCodes(16000);
    ASSERT_TRUE(stream.openFile(completeWav(codes)));
    // Without a decoder the whole length is known at once, so there is a single signal with both
    // numbers equal.
    EXPECT_EQ((std::vector<Lengths>{{16000, 16000}}), lengths);
    EXPECT_EQ(Pemtor::WavStream::st_Complete, stream.state());
    EXPECT_TRUE(stream.open());

    EXPECT_EQ(decodedSamples(std::vector<uint8_t>(codes.begin(), codes.begin() + 2000)), read());
    // Leaves 100 samples for the next buffer. The rest of that buffer is silence, and the read
    // after it delivers nothing.
    EXPECT_EQ(0, stream.setPosition(15900));
    const std::vector<int16_t> samples = read();
    EXPECT_EQ(decodedSamples(std::vector<uint8_t>(codes.begin() + 15900, codes.end())),
              std::vector<int16_t>(samples.begin(), samples.begin() + 100));
    EXPECT_EQ(0, samples[100]);
    read(false);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(WavStreamTest, UnreadableFilesAreReportedAndLeaveTheStreamClosed)
{
    const QString missing = path("missing.wav");
    EXPECT_FALSE(stream.openFile(missing));
    EXPECT_EQ(QStringList{"Unable to read the just written temporary file " + missing}, messages);
    EXPECT_EQ(Pemtor::WavStream::st_Closed, stream.state());
    EXPECT_FALSE(stream.open());

    // A linear-PCM file is not what the decoder writes.
    const QString pcm = path("pcm.wav");
    {
        // The inner block closes the writer and the file before the stream tries to open the
        // finished WAV.
        FMS_File file(QFile::encodeName(pcm).constData(), false);
        FMS_WriteFile writer(file, FMS_WavFormat::kConversionPcm16);
        writer.Finish();
    }
    messages.clear();
    // The same failure reached through a decoder's start signal: it gives the same box, and the
    // stream also lets go of the decoder.
    stream.setDecoder(&decoder, 1);
    emit decoder.startedDecoding(pcm);
    EXPECT_EQ(QStringList{"Unable to read the just written temporary file " + pcm}, messages);
    EXPECT_EQ(Pemtor::WavStream::st_Closed, stream.state());
    lengths.clear();
    emit decoder.blockDecoded(1044, 1000);
    emit decoder.stoppedDecoding(true);
    EXPECT_TRUE(lengths.empty()) << "the decoder is no longer followed";
}

TEST_F(WavStreamTest, CloseAndANewDecoderDetachTheOldOne)
{
    auto wav = startDecoding();
    Pemtor::Decoder other;
    stream.setDecoder(&other, 1);
    lengths.clear();
    // These signals come from the decoder that was replaced. Neither may change the lengths or the
    // state, which still wait for the other decoder to start.
    emit decoder.blockDecoded(1044, 1000);
    emit decoder.stoppedDecoding(true);
    EXPECT_TRUE(lengths.empty());
    EXPECT_EQ(Pemtor::WavStream::st_Attached, stream.state());

    stream.close();
    EXPECT_EQ(Pemtor::WavStream::st_Closed, stream.state());
    // The named file exists and was opened earlier in this test, so the stream stays closed
    // because it was detached and not because the open failed.
    emit other.startedDecoding(path("growing.wav"));
    EXPECT_EQ(Pemtor::WavStream::st_Closed, stream.state());
    EXPECT_FALSE(stream.open());
}

TEST(WavStreamDecoderTest, FollowsTheRecordingDecoderToTheEnd)
{
    DecoderHarness run;
    Pemtor::WavStream stream;
    std::vector<Lengths> lengths;
    QObject::connect(&stream, &Pemtor::WavStream::soundLengthChanged,
                     [&](long available, long estimated) { lengths.emplace_back(available, estimated); });
    // Attached before decoding starts, since the stream learns the file's path from the start
    // signal.
    stream.setDecoder(&run.decoder, 1);
    ASSERT_TRUE(run.decoder.startDecoding(run.wavPath()));
    run.download(CaptureBuilder::stream(sweepCodes(40 * 160)).bytes(), 1000);

    ASSERT_FALSE(run.frames.empty());
    // The last frame's running total is the number of samples in the finished WAV.
    const long decoded = run.frames.back().wavDecoded;
    EXPECT_EQ(Pemtor::WavStream::st_Complete, stream.state());
    EXPECT_EQ(Lengths(decoded, decoded), lengths.back());
    EXPECT_EQ(lengths.size(), run.frames.size() + 2) << "attached, every frame, and the end";

    std::vector<int16_t> played;
    std::vector<int16_t> buffer(stream.bufferLength() / 2);
    // The stream is complete by now, so the first read that delivers nothing is the end and the
    // loop finishes without waiting.
    while (stream.data(buffer.data(), stream.bufferLength()))
        played.insert(played.end(), buffer.begin(), buffer.end());
    // The last buffer is filled up with silence; cutting to the decoded count removes that padding
    // before the comparison.
    played.resize(static_cast<size_t>(decoded));
    EXPECT_EQ(decodedSamples(run.wavSamples()), played);
}

// --- Playback through the sound engine, recorded by its WAV writer ---

std::string playedWavPath()
{
    // The process id keeps test programs running at the same time from writing to one file.
    static const std::string path = temporary_root() + "/pemtor_wav_stream_test_" + std::to_string(::getpid()) + ".wav";
    return path;
}

// Frames (8 kHz mono) the writer has taken. A test waits for a span of
// them, not for a span of time: a mixer starved on a busy machine writes
// less than the time that passed.
std::atomic<uint64_t> written_frames{0};

// Writes the WAV as its base class does and adds the frames of each call to the shared counter,
// which serves the tests as a clock.
class CountingWavWriter : public SoundOutput::WavWriterOutput
{
public:
    using WavWriterOutput::WavWriterOutput;
    SoundOutput::Result write(const float* samples, unsigned frames) override
    {
        const SoundOutput::Result result = WavWriterOutput::write(samples, frames);
        // Counted after the write has returned, so a test that sees the new number knows that
        // these frames were handed over. The counter is atomic because tests poll it while
        // playback goes on.
        written_frames += frames;
        return result;
    }
};

void waitForWrittenFrames(uint64_t frames)
{
    // The counter runs on from test to test, so the wait is measured from its value at the call.
    const uint64_t from = written_frames;
    ASSERT_TRUE(waitUntil([&] { return written_frames >= from + frames; }));
}

// The engine writes what it plays into playedWavPath(), in real time so a
// test can pause and feed the stream while it plays. The program has one
// engine: one that an earlier test made, without the writer, goes first.
void useWavWriterEngine()
{
    ESL_Singleton<fmodSoundEngine>::close();
    fmodSoundEngine* engine = soundEngineInstance();
    // Set before initEngine, so that the writer is in place when the engine starts its output. The
    // mix is 8 kHz mono like the stream, which lets the recording be compared with the decoded
    // samples one to one.
    engine->setOutputFactory([](SoundOutput::OutputType) {
        return std::make_unique<CountingWavWriter>(playedWavPath(), SoundOutput::MixFormat{8000, 1},
                                                   SoundOutput::WavWriterOutput::Pacing::real_time);
    });
    int id = -1;
    engine->initEngine(48000, 128, &id);
}

std::vector<int16_t> playedSamples()
{
    std::ifstream file(playedWavPath(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples;
    // Skips the 44-byte header and joins each pair of bytes with the low one first. The i + 1 in
    // the condition drops a single byte left at the end.
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return samples;
}

// The zeros that follow the audible sample at `index` (counting only
// audible samples): the silence between two stretches of audio.
size_t zerosAfterAudible(const std::vector<int16_t>& played, size_t index)
{
    // For the samples 5, 0, 7, 0, 0 and index 1 the first loop stops just behind the 7 and the
    // second counts 2 zeros. If there are fewer audible samples than asked for, the result is 0.
    size_t seen = 0;
    size_t i = 0;
    for (; i < played.size() && seen <= index; ++i)
        if (played[i] != 0)
            ++seen;
    size_t zeros = 0;
    for (; i < played.size() && played[i] == 0; ++i)
        ++zeros;
    return zeros;
}

// The longest silence between the first and the last audible sample.
size_t longestInnerSilence(const std::vector<int16_t>& played)
{
    size_t longest = 0;
    size_t run = 0;
    bool heard = false;
    for (int16_t s : played)
    {
        if (s == 0)
        {
            ++run;
            continue;
        }
        // Silence is counted only once an audible sample ends it and another came before it. For
        // 0, 0, 5, 0, 0, 0, 7, 0 the answer is 3: the silence at either end does not count.
        if (heard)
            longest = std::max(longest, run);
        heard = true;
        run = 0;
    }
    return longest;
}

// Passes everything to the stream; counts the reads that delivered nothing,
// the sign that the layer has played everything it was given. From
// holdFrom on it delivers nothing (silence, as when decoding lags), so a
// test acts at a position however late its thread runs.
class ReadCountingSound : public SoundEngine::IUserSound
{
public:
    explicit ReadCountingSound(Pemtor::WavStream& stream) : _stream(stream) {}
    bool open() override { return _stream.open(); }
    void close() override { _stream.close(); }
    unsigned bufferLength() override { return _stream.bufferLength(); }
    bool data(void* buffer, unsigned bytes) override
    {
        // Checked before the read, so a read that begins below the mark may run past it. Held
        // reads are not added to failedReads, which therefore shows only that the stream itself
        // had nothing to give.
        if (_stream.position() >= holdFrom)
            return false;
        const bool delivered = _stream.data(buffer, bytes);
        if (!delivered)
            ++failedReads;
        return delivered;
    }
    unsigned long soundLength() override { return _stream.soundLength(); }
    unsigned long position() override { return _stream.position(); }
    int setPosition(unsigned long position) override { return _stream.setPosition(position); }
    int channels() override { return _stream.channels(); }
    int bitness() override { return _stream.bitness(); }
    bool isSigned() override { return _stream.isSigned(); }
    int frequency() override { return _stream.frequency(); }

    std::atomic<int> failedReads{0};
    // The largest value can never be reached by a position, so nothing is held until a test sets a
    // mark.
    std::atomic<unsigned long> holdFrom{ULONG_MAX};

private:
    Pemtor::WavStream& _stream;
};

// Adds the sound engine with the recording writer and a playback handler, and plays the stream
// through the counting wrapper.
class WavStreamPlaybackTest : public WavStreamTest
{
protected:
    void SetUp() override
    {
        WavStreamTest::SetUp();
        useWavWriterEngine();
        QObject::connect(&handler,
                         qOverload<SoundEngine::SoundEngineResult>(&SoundEngine::SoundPlaybackHandler::playbackStarted),
                         [this](SoundEngine::SoundEngineResult result) { started.push_back(result); });
    }
    void TearDown() override
    {
        // The handler stops first so that nothing reads from the stream any more. The engine is
        // closed before its WAV is removed, because the writer belongs to it.
        handler.stop();
        // Later tests make the engine of their own kind.
        ESL_Singleton<fmodSoundEngine>::close();
        std::remove(playedWavPath().c_str());
        WavStreamTest::TearDown();
    }

    void play()
    {
        handler.playUserSound(&counting, 100);
        // The start must have been signalled exactly once, with result 0, by the time
        // playUserSound returns; no event loop runs in between.
        ASSERT_EQ(std::vector<SoundEngine::SoundEngineResult>{0}, started);
    }

    // Waits for the noticed end and for the layer to have played all it took.
    void playToTheEnd()
    {
        ASSERT_TRUE(waitUntil([&] { return !handler.isPlaying(); }));
        // Counted from after the noticed end, so that earlier reads which found the decoder
        // lagging do not count. A mark left in holdFrom below the end would keep this number still
        // and make the wait fail.
        const int failed = counting.failedReads;
        ASSERT_TRUE(waitUntil([&] { return counting.failedReads >= failed + 2; }));
        EXPECT_EQ(stream.soundLength(), stream.position());
        handler.stop();
    }

    ReadCountingSound counting{stream};
    SoundEngine::SoundPlaybackHandler handler;
    std::vector<SoundEngine::SoundEngineResult> started;
};

TEST_F(WavStreamPlaybackTest, FinishedFileAtFullVolumePlaysItsDecodedSamples)
{
    const std::vector<uint8_t> codes = audibleCodes(5000);
    ASSERT_TRUE(stream.openFile(completeWav(codes)));
    play();
    playToTheEnd();

    const std::vector<int16_t> played = playedSamples();
    // Some silence of unknown length may be recorded before the sound starts, so the comparison
    // begins at the first audible sample.
    const auto first = std::find_if(played.begin(), played.end(), [](int16_t s) { return s != 0; });
    // Has to stop the test when too little was recorded, since the ranges below reach 5000 samples
    // past the start.
    ASSERT_GE(played.end() - first, 5000);
    EXPECT_EQ(decodedSamples(codes), std::vector<int16_t>(first, first + 5000));
    EXPECT_TRUE(std::all_of(first + 5000, played.end(), [](int16_t s) { return s == 0; })) << "silence after the end";
}

TEST_F(WavStreamPlaybackTest, PauseHoldsThePosition)
{
    const std::vector<uint8_t> codes = audibleCodes(8000);
    ASSERT_TRUE(stream.openFile(completeWav(codes)));
    // Set before playback starts: the first buffer takes 2000 samples and then reading holds, so
    // the pause below falls well before the end however slowly this thread runs.
    counting.holdFrom = 2000;
    play();
    ASSERT_TRUE(waitUntil([&] { return stream.position() >= 2000; }));

    ASSERT_EQ(0, handler.pause());
    EXPECT_TRUE(handler.isPaused());
    const unsigned long held = stream.position();
    // The mark is lifted while the sound is paused. From here on only the pause can keep the
    // position where it is.
    counting.holdFrom = ULONG_MAX;
    waitForWrittenFrames(2400);
    EXPECT_EQ(held, stream.position());
    // Some of the 8000 samples must be left, or resuming would prove nothing.
    EXPECT_LT(held, 8000u);

    ASSERT_EQ(0, handler.resume());
    playToTheEnd();
    const std::vector<int16_t> played = playedSamples();
    // Leaving out the silence, the recording equals the whole file, so the pause neither dropped
    // samples nor played them twice.
    EXPECT_EQ(decodedSamples(codes), nonZero(played));
    // 2400 frames passed during the pause; asking for 1600 leaves room for sound already on its
    // way when it began.
    EXPECT_GE(longestInnerSilence(played), 1600u) << "the pause is heard as silence";
}

TEST_F(WavStreamPlaybackTest, GrowingFilePlaysSilenceWhereDecodingLagsThenTheAudio)
{
    // No estimate from the call list: only the lead keeps playback going.
    auto wav = startDecoding(0);
    // Playback starts before anything is decoded. The estimate of 0 seconds gives a length of one
    // sample, just enough for the position 0 not to be the end.
    play();

    const std::vector<uint8_t> first = audibleCodes(800);
    decode(*wav, first);
    ASSERT_TRUE(waitUntil([&] { return stream.position() == 800; }));
    // Longer than the 2000 samples (250 ms) just taken: the decoder lags.
    waitForWrittenFrames(3600);
    EXPECT_TRUE(handler.isPlaying()) << "caught up with the decoder, but not at the end";

    // A seek through the handler is held to the decoded part as well, and reports success.
    EXPECT_EQ(0, handler.setPosition(100000));
    EXPECT_EQ(800u, handler.position());

    const std::vector<uint8_t> second = audibleCodes(1200, 5);
    decode(*wav, second);
    // The third block is held back until the second is taken, so the second goes into a buffer of
    // its own with 800 zeros behind it.
    ASSERT_TRUE(waitUntil([&] { return stream.position() == 2000; }));
    const std::vector<uint8_t> third = audibleCodes(600, 9);
    decode(*wav, third);
    // The file is finished before the decoder says it has stopped, because that signal makes the
    // stream take 800 + 1200 + 600 = 2600 as its final length.
    wav->finish();
    emit decoder.stoppedDecoding(true);
    EXPECT_EQ(Lengths(2600, 2600), lengths.back());
    playToTheEnd();

    const std::vector<int16_t> played = playedSamples();
    std::vector<int16_t> expected = decodedSamples(first);
    for (const auto& codes : {second, third})
    {
        const std::vector<int16_t> more = decodedSamples(codes);
        expected.insert(expected.end(), more.begin(), more.end());
    }
    EXPECT_EQ(expected, nonZero(played));
    // Index 799 is the last sample of the first block. Its buffer was filled up with 2000 - 800 =
    // 1200 zeros, and at least 800 more came while nothing was decoded.
    EXPECT_GE(zerosAfterAudible(played, 799), 1200u + 800u) << "padding, then silence while decoding lagged";
    // Index 1999 is the last sample of the second block, whose buffer had 2000 - 1200 = 800
    // samples of padding.
    EXPECT_GE(zerosAfterAudible(played, 1999), 800u);
}

} // namespace
