/*
 * Feeds built captures to the decoder through DecoderHarness and checks the WAV file, the signals
 * and the message boxes that result. In the usual course a test calls startDecoding first, since
 * the decoder ignores downloads while idle, then plays a download and looks at the stop result and
 * the samples. The tests cover complete, cut and damaged captures, failed downloads, runs stopped
 * from inside a signal, and reading the WAV file while it grows. Many of them rest on the decoder
 * holding back the last 3025 bytes until the download ends.
 */
#include "viewer/playback/decoder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "capture_builder.h"
#include "decoder_harness.h"
#include "esl/esl_exception.h"
#include "media/fms_file.h"
#include "media/fms_read_file.h"
#include "media/fms_wav_format.h"
#include "viewer/playback/file_manager.h"
#include "viewer/translatable_string.h"

namespace {

// One packet's audio: 160 one-byte mu-law samples, which is 20 ms at 8 kHz. The decoder writes and
// announces audio in units of this size.
constexpr size_t kFrame = 160;

// Looks at the samples from `from` up to but not including `to`; 0xFF is the mu-law code for zero.
// An empty range counts as silence, so a stream that starts at sample 0 passes too.
bool allSilence(const std::vector<uint8_t>& wav, size_t from, size_t to)
{
    return std::all_of(wav.begin() + from, wav.begin() + to, [](uint8_t b) { return b == 0xFF; });
}

TEST(DecoderTest, OneG711StreamComesOutSampleForSample)
{
    const std::vector<uint8_t> codes = sweepCodes(50 * kFrame);
    DecoderHarness run;
    ASSERT_TRUE(run.decoder.startDecoding(run.wavPath()));
    run.download(CaptureBuilder::stream(codes).bytes(), 16384);

    ASSERT_EQ(run.stopped, std::vector<bool>{true});
    EXPECT_EQ(run.startedCount, 1);
    EXPECT_EQ(run.startedWavName, run.wavPath());
    EXPECT_TRUE(run.messages.isEmpty());
    const std::vector<uint8_t> wav = run.wavSamples();
    ASSERT_EQ(wav.size() % kFrame, 0u);
    EXPECT_EQ(run.dataSize(), wav.size());
    // The RIFF size counts everything after its own field, which ends at byte 8 of the 44-byte
    // header, so it is the data size plus 36.
    EXPECT_EQ(run.riffSize(), wav.size() + 36);

    // The decoder writes 0x7F back as 0xFF, so the codes sent in cannot be compared directly.
    const std::vector<uint8_t> expected = asReencoded(codes);
    const size_t start = findStart(wav, expected);
    ASSERT_NE(start, std::string::npos) << "the stream's audio is in the WAV file";
    EXPECT_TRUE(allSilence(wav, 0, start)) << "only silence before the stream starts";
    // Every sample of the stream reaches the file once the jitter buffer is
    // drained, but for the concealer's short look-ahead.
    const size_t compared = std::min(wav.size() - start, expected.size());
    // Up to 40 samples may be missing at the end: of the 8000 sent, at least 7960 must be there
    // and equal.
    EXPECT_GE(compared, expected.size() - 40);
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + compared, wav.begin() + start));
}

TEST(DecoderTest, AnnouncesEveryFrameWithTheFileSizes)
{
    DecoderHarness run;
    ASSERT_TRUE(run.decoder.startDecoding(run.wavPath()));
    run.download(CaptureBuilder::stream(sweepCodes(30 * kFrame)).bytes(), 1000);
    ASSERT_FALSE(run.frames.empty());
    for (size_t i = 0; i < run.frames.size(); ++i)
    {
        // Both sizes are running totals. The first frame announces 160 sample bytes and 204 file
        // bytes, the second 320 and 364. A block that completes several frames still gives one
        // signal for each.
        EXPECT_EQ(run.frames[i].wavDecoded, static_cast<long>((i + 1) * kFrame));
        EXPECT_EQ(run.frames[i].decoded, run.frames[i].wavDecoded + 44);
    }
    EXPECT_EQ(run.wavSamples().size(), run.frames.size() * kFrame);
}

TEST(DecoderTest, BlockSizeDoesNotChangeTheResult)
{
    const std::vector<uint8_t> capture = CaptureBuilder::stream(sweepCodes(40 * kFrame)).bytes();
    std::vector<std::vector<uint8_t>> results;
    // From the whole capture at once, through a block exactly as long as the margin, down to
    // single bytes. The small sizes split file header, record headers and packets at many
    // different places.
    for (size_t block : {capture.size(), size_t{16384}, size_t{3025}, size_t{97}, size_t{1}})
    {
        DecoderHarness run;
        ASSERT_TRUE(run.decoder.startDecoding(run.wavPath()));
        run.download(capture, block);
        EXPECT_EQ(run.stopped, std::vector<bool>{true}) << block;
        results.push_back(run.wavSamples());
    }
    for (size_t i = 1; i < results.size(); ++i)
        EXPECT_EQ(results[i], results[0]) << i;
}

TEST(DecoderTest, KeepsTheMarginWhileTheDownloadRuns)
{
    const std::vector<uint8_t> capture = CaptureBuilder::stream(sweepCodes(40 * kFrame)).bytes();
    DecoderHarness run;
    ASSERT_TRUE(run.decoder.startDecoding(run.wavPath()));
    run.startDownload();
    // One byte less than the margin needs, so this checks the exact limit.
    run.deliver(std::vector<uint8_t>(capture.begin(), capture.begin() + 3024));
    EXPECT_TRUE(run.frames.empty()) << "nothing is read before 3025 bytes are there";
    // With the whole capture downloaded, the last 3025 bytes still wait for
    // the end of the download.
    run.deliver(std::vector<uint8_t>(capture.begin() + 3024, capture.end()));
    // Remembered so that the frames decoded after the end of the download can be told from those
    // before it.
    const size_t framesWhileRunning = run.frames.size();
    // Having all the bytes is not the end of a run; the decoder waits for stoppedDownload.
    EXPECT_TRUE(run.stopped.empty());
    run.finishDownload(true);
    EXPECT_GT(run.frames.size(), framesWhileRunning);
    EXPECT_EQ(run.stopped, std::vector<bool>{true});
}

TEST(DecoderTest, ShortDownloadIsDecodedWhenItEnds)
{
    const std::vector<uint8_t> capture = CaptureBuilder::stream(sweepCodes(10 * kFrame)).bytes();
    // Guards the test's premise: a longer capture would be decoded in part before the download
    // ends.
    ASSERT_LT(capture.size(), 3025u);
    DecoderHarness run;
    ASSERT_TRUE(run.decoder.startDecoding(run.wavPath()));
    run.startDownload();
    run.deliver(capture);
    EXPECT_TRUE(run.frames.empty());
    run.finishDownload(true);
    EXPECT_EQ(run.stopped, std::vector<bool>{true});
    EXPECT_NE(findStart(run.wavSamples(), asReencoded(sweepCodes(10 * kFrame)), 200), std::string::npos);
}

// A record longer than the margin is waited for until it is whole, instead
// of being taken for the end of the capture.
TEST(DecoderTest, WaitsForARecordLongerThanTheMargin)
{
    const std::vector<uint8_t> codes = sweepCodes(30 * kFrame);
    CaptureBuilder capture = CaptureBuilder::stream(std::vector<uint8_t>(codes.begin(), codes.begin() + 10 * kFrame));
    const size_t bigRecordStart = capture.size();
    capture.raw(210, std::vector<uint8_t>(6000, 0x00)); // not IPv4: skipped by the packet decoder
    // Sequence numbers and timestamps carry on from the first ten packets, so the audio is one
    // unbroken stream around the skipped record.
    for (size_t i = 10; i < 30; ++i)
        capture.rtp(static_cast<uint32_t>(20 * i), static_cast<uint16_t>(i), static_cast<uint32_t>(160 * i),
                    std::vector<uint8_t>(codes.begin() + 160 * i, codes.begin() + 160 * (i + 1)));
    const std::vector<uint8_t>& bytes = capture.bytes();

    DecoderHarness run;
    ASSERT_TRUE(run.decoder.startDecoding(run.wavPath()));
    run.startDownload();
    // More than the margin beyond the big record's start, but not all of it.
    run.deliver(std::vector<uint8_t>(bytes.begin(), bytes.begin() + bigRecordStart + 4000));
    EXPECT_TRUE(run.stopped.empty()) << "an unfinished record is not the end";
    run.deliver(std::vector<uint8_t>(bytes.begin() + bigRecordStart + 4000, bytes.end()));
    run.finishDownload(true);
    EXPECT_EQ(run.stopped, std::vector<bool>{true});
    const std::vector<uint8_t> wav = run.wavSamples();
    // Samples 3200 to 4759 of the 4800: the last ten packets, less the 40 samples that may be
    // missing at the end.
    const std::vector<uint8_t> tail = asReencoded(std::vector<uint8_t>(codes.begin() + 20 * kFrame, codes.end() - 40));
    EXPECT_NE(std::search(wav.begin(), wav.end(), tail.begin(), tail.end()), wav.end())
        << "packets after the long record are decoded";
}

TEST(DecoderTest, TruncatedLastRecordEndsWithWhatWasDecoded)
{
    const std::vector<uint8_t> codes = sweepCodes(20 * kFrame);
    std::vector<uint8_t> bytes = CaptureBuilder::stream(codes).bytes();
    // Cuts into the last packet and leaves 19 whole ones. A capture that simply breaks off counts
    // as success, unlike the damaged ones in the next test.
    bytes.resize(bytes.size() - 100);
    DecoderHarness run;
    ASSERT_TRUE(run.decoder.startDecoding(run.wavPath()));
    run.download(bytes, 512);
    EXPECT_EQ(run.stopped, std::vector<bool>{true});
    EXPECT_TRUE(run.messages.isEmpty());
    const std::vector<uint8_t> wav = run.wavSamples();
    const std::vector<uint8_t> expected = asReencoded(codes);
    const size_t start = findStart(wav, expected);
    ASSERT_NE(start, std::string::npos);
    // 19 packets of 160 samples less the 40 that may be missing: at least 3000 samples.
    EXPECT_GE(wav.size() - start, 19 * kFrame - 40) << "all but the cut packet";
}

struct BadCaptureCase
{
    const char* name;
    std::vector<uint8_t> bytes;
};

TEST(DecoderTest, BadCaptureIsReportedWithTheRecordingsName)
{
    std::vector<uint8_t> damaged = CaptureBuilder::stream(sweepCodes(20 * kFrame)).bytes();
    // The end of the fifth record, where 200 is a packet with 160 bytes of audio and 40 of
    // headers. The cut has to fall on a record boundary so that the bad record's header stands
    // where the decoder expects one.
    const size_t cut = CaptureBuilder::kFileHeaderBytes + 5 * (CaptureBuilder::kRecordHeaderBytes + 200);
    const std::vector<uint8_t> goodTail(damaged.begin() + cut, damaged.end());
    damaged.resize(cut);
    CaptureBuilder garbageRecord;
    // The header claims 1 << 30 bytes while 64 follow. Such a length has to be reported as damage,
    // not treated as a record that breaks off.
    garbageRecord.rawWithCaplen(100, std::vector<uint8_t>(64, 0), 1u << 30);
    // The builder produces a complete capture, so its file header is left out when the record is
    // spliced in.
    damaged.insert(damaged.end(), garbageRecord.bytes().begin() + CaptureBuilder::kFileHeaderBytes,
                   garbageRecord.bytes().end());
    damaged.insert(damaged.end(), goodTail.begin(), goodTail.end());

    const std::vector<uint8_t> fileHeader = CaptureBuilder().bytes();
    // The 5000 bytes exceed the margin, so that case can be recognised while the download runs;
    // the 10 bytes are not looked at until it ends.
    const BadCaptureCase cases[] = {
        {"not a capture", std::vector<uint8_t>(5000, 'x')},
        {"short header", std::vector<uint8_t>(fileHeader.begin(), fileHeader.begin() + 10)},
        {"damaged record", damaged},
    };
    // "1234" is the name that the harness passes with startedDownload.
    const QString expected = Pemtor::translate(tsDecodeFailed).arg("1234");
    for (const BadCaptureCase& c : cases)
    {
        DecoderHarness run;
        ASSERT_TRUE(run.decoder.startDecoding(run.wavPath()));
        run.download(c.bytes, 4096);
        EXPECT_EQ(run.stopped, std::vector<bool>{false}) << c.name;
        EXPECT_EQ(run.messages, QStringList{expected}) << c.name;
        EXPECT_EQ(run.riffSize(), run.dataSize() + 36) << c.name << ": a finished WAV file";
        // Zero samples pass as well, as when no record could be read; what matters is that no
        // partial frame is left.
        EXPECT_EQ(run.wavSamples().size() % kFrame, 0u) << c.name;
    }
}

TEST(DecoderTest, FailedDownloadLeavesAValidWavOfTheFramesSoFar)
{
    const std::vector<uint8_t> bytes = CaptureBuilder::stream(sweepCodes(50 * kFrame)).bytes();
    DecoderHarness run;
    ASSERT_TRUE(run.decoder.startDecoding(run.wavPath()));
    run.startDownload();
    // Half the capture is enough to get past the margin, so some frames exist when the download
    // fails. The header must then give the size of exactly those frames.
    run.deliver(std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    ASSERT_FALSE(run.frames.empty());
    run.finishDownload(false);
    EXPECT_EQ(run.stopped, std::vector<bool>{false});
    EXPECT_TRUE(run.messages.isEmpty()) << "a download failure is not the decoder's to report";
    EXPECT_EQ(run.wavSamples().size(), run.frames.size() * kFrame);
    EXPECT_EQ(run.dataSize(), run.frames.size() * kFrame);
}

TEST(DecoderTest, FollowsOnlyTheDownloadItWasStartedFor)
{
    DecoderHarness run;
    run.finishDownload(true);
    EXPECT_TRUE(run.stopped.empty()) << "idle: the file manager is not followed";

    ASSERT_TRUE(run.decoder.startDecoding(run.wavPath()));
    // Emitted directly, without startDownload, so the decoder has been given no local file to read
    // from.
    emit Pemtor::FileManager::instance()->blockDownloaded(10000);
    EXPECT_TRUE(run.frames.empty()) << "a block before startedDownload is ignored";
    run.finishDownload(false);
    EXPECT_EQ(run.stopped, std::vector<bool>{false}) << "a download that never started";
    EXPECT_EQ(run.decoder.state(), Pemtor::Decoder::st_Idle);

    // Once stopped, a later download is not followed.
    run.download(CaptureBuilder::stream(sweepCodes(10 * kFrame)).bytes(), 1000);
    // Still 0 after a complete download: the first run ended while waiting, and the idle decoder
    // did not pick up the second one.
    EXPECT_EQ(run.startedCount, 0);
    EXPECT_EQ(run.stopped.size(), 1u);
}

TEST(DecoderTest, NewRunStopsTheOldOneWithFailure)
{
    DecoderHarness run;
    ASSERT_TRUE(run.decoder.startDecoding(run.wavPath()));
    run.startDownload();
    // The old run ends with exactly one failure, and the new one waits for a startedDownload of
    // its own instead of taking over the download in progress.
    ASSERT_TRUE(run.decoder.startDecoding(run.wavPath() + "2"));
    EXPECT_EQ(run.stopped, std::vector<bool>{false});
    EXPECT_EQ(run.decoder.state(), Pemtor::Decoder::st_Waiting);
    run.decoder.stopDecoding(false);
    QFile::remove(run.wavPath() + "2");
}

TEST(DecoderTest, UnwritableWavFileIsReported)
{
    DecoderHarness run;
    // The two paths fail at different points: the folder of the first does not exist, while
    // /dev/full can be opened but refuses every write. The second is noticed only if startDecoding
    // checks that its header was written.
    for (const QString& path : {QString("/nonexistent/folder/out.wav"), QString("/dev/full")})
    {
        run.messages.clear();
        EXPECT_FALSE(run.decoder.startDecoding(path)) << path.toStdString();
        EXPECT_EQ(run.messages, QStringList{"Unable to write to local file " + path});
        EXPECT_EQ(run.decoder.state(), Pemtor::Decoder::st_Idle);
    }
    // No run began, so no stop is announced either; the return value and the box are the whole
    // report.
    EXPECT_TRUE(run.stopped.empty());
}

// The player opens the WAV file while it grows and reads up to the size
// blockDecoded announced, at once and from its own thread: every announced
// frame must be in the file behind a header the reader takes, and when a
// block has been decoded every frame of it must be announced and written.
TEST(DecoderTest, GrowingWavHoldsEveryFrameDecodedSoFar)
{
    const std::vector<uint8_t> capture = CaptureBuilder::stream(sweepCodes(120 * kFrame)).bytes();
    DecoderHarness run;
    std::vector<std::vector<uint8_t>> seen;
    int unreadable = 0;
    const auto readAnnounced = [&run, &seen, &unreadable](long wavDecoded) {
        // The reader throws when it does not accept the file. The exception is caught here because
        // it must not travel through Qt's signal delivery, and it is counted for the check at the
        // end.
        try
        {
            FMS_File file(QFile::encodeName(run.wavPath()).constData(), true);
            FMS_ReadFile reader(file, FMS_WavFormat::kConversionMuLaw, true);
            std::vector<uint8_t> samples(static_cast<size_t>(wavDecoded));
            reader.Read(samples.data(), static_cast<uint32_t>(samples.size()));
            seen.push_back(std::move(samples));
        }
        catch (const ESL_Exception&)
        {
            ++unreadable;
        }
    };
    QObject::connect(&run.decoder, &Pemtor::Decoder::blockDecoded,
                     [&readAnnounced](long, long wavDecoded) { readAnnounced(wavDecoded); });
    ASSERT_TRUE(run.decoder.startDecoding(run.wavPath()));
    run.startDownload();
    constexpr size_t kBlock = 4096;
    long announced = 0;
    for (size_t offset = 0; offset < capture.size(); offset += kBlock)
    {
        const size_t end = std::min(capture.size(), offset + kBlock);
        run.deliver(std::vector<uint8_t>(capture.begin() + offset, capture.begin() + end));
        // Of the first 4096 bytes the margin leaves 1071 to read, so the checks start with the
        // second block.
        if (end < 2 * kBlock)
            continue; // the margin holds the first records back
        ASSERT_FALSE(run.frames.empty());
        EXPECT_GT(run.frames.back().wavDecoded, announced)
            << "each block's frames are announced with it, at " << offset;
        announced = run.frames.back().wavDecoded;
        // The size comes from the file system, so frames still held in a write buffer would show
        // up as a difference.
        EXPECT_EQ(QFileInfo(run.wavPath()).size(), run.frames.back().decoded) << "nothing decoded waits unwritten";
        // Reads once more after the block is done, in addition to the reads made inside the
        // signal.
        readAnnounced(announced);
    }
    run.finishDownload(true);
    ASSERT_EQ(run.stopped, std::vector<bool>{true});

    EXPECT_EQ(unreadable, 0);
    const std::vector<uint8_t> wav = run.wavSamples();
    // Each frame was read once in the signal, and the later blocks added further reads, so there
    // are more reads than frames.
    EXPECT_GT(seen.size(), run.frames.size());
    for (const std::vector<uint8_t>& samples : seen)
    {
        ASSERT_LE(samples.size(), wav.size());
        // Each early read must equal the beginning of the finished data: samples once announced do
        // not change later.
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), wav.begin())) << samples.size();
    }
}

// Frames are written in batches: those written after the one whose
// announcement stopped the run are cut off the file again.
TEST(DecoderTest, RunStoppedInsideABatchLeavesOnlyTheAnnouncedFrames)
{
    DecoderHarness run;
    QObject::connect(&run.decoder, &Pemtor::Decoder::blockDecoded, &run.decoder, [&run] {
        // The harness connected its own recorder earlier, and direct connections run in that
        // order, so the frame being announced is already counted here.
        if (run.frames.size() == 5)
            run.decoder.stopDecoding(false);
    });
    ASSERT_TRUE(run.decoder.startDecoding(run.wavPath()));
    // Blocks this large bring in many frames at once, so the fifth falls in the middle of a batch.
    run.download(CaptureBuilder::stream(sweepCodes(40 * kFrame)).bytes(), 16384);
    EXPECT_EQ(run.frames.size(), 5u);
    EXPECT_EQ(run.dataSize(), 5 * kFrame);
    // 44 header bytes and 5 frames of 160 make 844. The file itself must be shortened, not just
    // the size in its header.
    EXPECT_EQ(QFileInfo(run.wavPath()).size(), static_cast<qint64>(44 + 5 * kFrame));
}

// Found by fuzzing: G.729 records whose capture times jump weeks back and
// forth once made the decoder fill the jump with lost-frame audio without end.
TEST(DecoderTest, CaptureTimeJumpsEndWithAShortRecording)
{
    // The macro is a string literal joined to the rest at compile time, so the file is found from
    // any working directory.
    QFile file(PEMTOR_SOURCE_DIR "/tests/viewer/data/time-jump.rrtp");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    DecoderHarness run;
    ASSERT_TRUE(run.decoder.startDecoding(run.wavPath()));
    run.download(std::vector<uint8_t>(bytes.begin(), bytes.end()), 1000);

    // The records weeks away from the first are refused, and the last one is
    // damaged: what came before it is kept.
    EXPECT_EQ(run.stopped, std::vector<bool>{false});
    EXPECT_EQ(run.messages, QStringList{Pemtor::translate(tsDecodeFailed).arg("1234")});
    EXPECT_EQ(run.riffSize(), run.dataSize() + 36);
    // Even after a failure the header matches the announced frames: the 4 expected below give 640
    // data bytes and a RIFF size of 676.
    EXPECT_EQ(run.dataSize(), run.frames.size() * kFrame);
    // The first record's time, then its jitter buffer drained: two frames of
    // start delay and the packet.
    EXPECT_EQ(run.frames.size(), 4u);
}

TEST(DecoderTest, ReceiverMayStopTheRunInsideBlockDecoded)
{
    DecoderHarness run;
    QObject::connect(&run.decoder, &Pemtor::Decoder::blockDecoded, &run.decoder, [&run] {
        // stopDecoding is called while the decoder is still emitting, so it must notice on return
        // that its run is over and announce no fourth frame.
        if (run.frames.size() == 3)
            run.decoder.stopDecoding(false);
    });
    ASSERT_TRUE(run.decoder.startDecoding(run.wavPath()));
    run.download(CaptureBuilder::stream(sweepCodes(40 * kFrame)).bytes(), 16384);
    // One entry, although the rest of the download and its end still follow: a stopped run does
    // not report a second result.
    EXPECT_EQ(run.stopped, std::vector<bool>{false});
    EXPECT_EQ(run.frames.size(), 3u);
    EXPECT_EQ(run.wavSamples().size(), 3 * kFrame);
}

} // namespace
