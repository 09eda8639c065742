// Playing recordings from the signed-in main window with "debugwav": the
// decoded file against one computed from the capture by the G.711 formulas,
// replaying without a download, stopping, switching rows during a download,
// a download that breaks off, and a peer that drops the tunnel.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "signed_in_window.h"
#include "sound_off.h"
#include "support/app/app_folders.h"
#include "support/app/command_line_parameters.h"
#include "viewer/playback/file_manager.h"
#include "viewer/translatable_string.h"
#include "viewer/windows/main_window.h"
#include "viewer/windows/pemtor_table.h"
#include "viewer/windows/play_widget.h"

namespace {

// Upper bound for a download or a playback to end; the waits return as soon as they can.
constexpr int kWaitMs = 30000;
// 20 ms at 8000 samples a second, one byte each.
constexpr size_t kFrame = 160;
constexpr size_t kWavHeader = 44;
// The decoder starts every recording with this much silence.
constexpr size_t kLeadIn = 510;
// The concealer holds back at most this many samples at the end.
constexpr size_t kLookAhead = 40;
// The start of the line the peer logs when a file is opened for reading. Counting these lines
// tells a new download from a replay.
constexpr const char* kOpenLine = "file service: read ";

// G.711 mu-law, as the standard gives it.
int muLawToLinear(uint8_t code)
{
    // Mu-law codes are stored with their bits inverted. After undoing that, bit 7 is the sign, the
    // next three bits the exponent and the low four the mantissa. 0xFF becomes 0, giving 0x84 -
    // 0x84 = 0, silence; 0x00 becomes 0xFF, giving 132 - (252 << 7) = -32124.
    code = static_cast<uint8_t>(~code);
    const int magnitude = (((code & 0x0F) << 3) + 0x84) << ((code & 0x70) >> 4);
    return (code & 0x80) ? 0x84 - magnitude : magnitude - 0x84;
}

uint8_t linearToMuLaw(int sample)
{
    constexpr int kBias = 0x84;
    constexpr int kClip = 32635;
    const int sign = sample < 0 ? 0x80 : 0;
    // Clipping to 32635 before adding the bias of 132 keeps the sum at 32767 or less, so bit 14 is
    // the highest that can be set.
    int magnitude = std::min(sample < 0 ? -sample : sample, kClip) + kBias;
    int exponent = 7;
    // Looks for the highest set bit, from bit 14 for exponent 7 down to bit 7 for exponent 0. The
    // bias makes sure that one of them is set. A sample of 1000 becomes 1132, with bit 10 on top:
    // exponent 3, mantissa 1, code 0xCE.
    for (int mask = 0x4000; (magnitude & mask) == 0 && exponent > 0; mask >>= 1)
        --exponent;
    const int mantissa = (magnitude >> (exponent + 3)) & 0x0F;
    return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}

// The two directions' codes: a loud ramp one way and a slower one back,
// loud enough together to saturate now and then.
std::vector<uint8_t> directionCodes(size_t n, int step, int offset)
{
    // The ramp climbs from offset - 30000 by step for each sample and falls back to -30000 after
    // passing 60000 steps of height.
    std::vector<uint8_t> codes(n);
    for (size_t i = 0; i < n; ++i)
        codes[i] = linearToMuLaw(static_cast<int>((static_cast<int>(i) * step + offset) % 60000) - 30000);
    return codes;
}

// Adds the decoded samples, limits the sum to 16 bits and encodes it again. b must be at least as
// long as a.
std::vector<uint8_t> mixed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    std::vector<uint8_t> out(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        out[i] = linearToMuLaw(std::clamp(muLawToLinear(a[i]) + muLawToLinear(b[i]), -32768, 32767));
    return out;
}

// Appends the low bytes of value: 0x4500 in two big-endian bytes gives 45 00, and 0x00040002 in
// four little-endian ones gives 02 00 04 00.
void put(std::vector<uint8_t>& out, uint32_t value, int bytes, bool bigEndian)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * (bigEndian ? bytes - 1 - i : i))));
}

// A raw-IP capture of a call: one 20 ms G.711 packet each way at a time.
std::vector<uint8_t> callCapture(const std::vector<uint8_t>& out, const std::vector<uint8_t>& back)
{
    constexpr uint32_t kStartSeconds = 1700000000;
    std::vector<uint8_t> bytes;
    // The libpcap file header in little-endian order: magic number, version 2.4, two unused
    // fields, the longest packet kept, and link type 101, where a packet starts at its IP header.
    put(bytes, 0xA1B2C3D4, 4, false);
    put(bytes, 0x00040002, 4, false);
    put(bytes, 0, 4, false);
    put(bytes, 0, 4, false);
    put(bytes, 65535, 4, false);
    put(bytes, 101, 4, false);
    // Whole frames are copied below, so out must be a multiple of kFrame long and back no shorter
    // than out.
    for (size_t frame = 0; frame * kFrame < out.size(); ++frame)
    {
        for (int direction = 0; direction < 2; ++direction)
        {
            const std::vector<uint8_t>& codes = direction == 0 ? out : back;
            const uint32_t ms = static_cast<uint32_t>(20 * frame);
            // The record's time in seconds and microseconds. Frame 60 is at 1200 ms, so one second
            // and 200000 microseconds; the way back is stamped one microsecond later, which keeps
            // the records in order.
            put(bytes, kStartSeconds + ms / 1000, 4, false);
            put(bytes, ms % 1000 * 1000 + static_cast<uint32_t>(direction), 4, false);
            // Captured and original length. The 40 bytes are the IP header's 20, UDP's 8 and RTP's
            // 12. With its 16-byte record header a packet takes 216 bytes, so 200 frames both ways
            // make 86424 bytes with the file header.
            put(bytes, 40 + kFrame, 4, false);
            put(bytes, 40 + kFrame, 4, false);
            // IPv4 without options, then the total length; further down come a time to live of 64
            // and protocol 17, UDP, with the checksum left at 0.
            put(bytes, 0x4500, 2, true);
            put(bytes, 40 + kFrame, 2, true);
            put(bytes, 0x00000000, 4, true);
            put(bytes, 0x40110000, 4, true);
            put(bytes, direction == 0 ? 0x0A000001 : 0x0A000002, 4, true);
            put(bytes, direction == 0 ? 0x0A000002 : 0x0A000001, 4, true);
            put(bytes, direction == 0 ? 4000 : 5000, 2, true);
            put(bytes, direction == 0 ? 5000 : 4000, 2, true);
            // UDP counts its own 8 bytes, RTP's 12 and the codes. A UDP checksum of 0 means that
            // none was computed.
            put(bytes, 20 + kFrame, 2, true);
            put(bytes, 0, 2, true);
            // RTP version 2 with payload type 0, mu-law. The sequence number goes up by one a
            // packet and the timestamp by 160 samples; each direction has its own source
            // identifier.
            put(bytes, 0x8000, 2, true);
            put(bytes, static_cast<uint32_t>(frame), 2, true);
            put(bytes, static_cast<uint32_t>(frame * kFrame), 4, true);
            put(bytes, direction == 0 ? 0x11223344 : 0x55667788, 4, true);
            bytes.insert(bytes.end(), codes.begin() + static_cast<long>(frame * kFrame),
                         codes.begin() + static_cast<long>((frame + 1) * kFrame));
        }
    }
    return bytes;
}

// The cast drops the sign a char may have, which would otherwise spill into the higher bytes. The
// caller makes sure that four bytes are there.
uint32_t le32At(const QByteArray& bytes, size_t offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[static_cast<qsizetype>(offset) + i]);
    return value;
}

// A finished mu-law WAV file of whole frames.
::testing::AssertionResult isWholeWav(const QByteArray& wav)
{
    // Comes before the header reads below, which don't check the length themselves.
    if (static_cast<size_t>(wav.size()) < kWavHeader)
        return ::testing::AssertionFailure() << "no header";
    const uint32_t data = le32At(wav, 40);
    // The RIFF size leaves out its first 8 bytes, hence data + 36. Format 7 is mu-law.
    if (le32At(wav, 4) != data + 36 || static_cast<size_t>(wav.size()) != kWavHeader + data || data % kFrame != 0 ||
        (le32At(wav, 20) & 0xFFFF) != 7 || le32At(wav, 24) != 8000)
        return ::testing::AssertionFailure()
               << "header " << wav.left(kWavHeader).toHex().toStdString() << ", size " << wav.size();
    return ::testing::AssertionSuccess();
}

// The decoded file holds the lead-in, then the mix, but for the look-ahead.
::testing::AssertionResult holdsTheCall(const QByteArray& wav, const std::vector<uint8_t>& mix)
{
    if (!isWholeWav(wav))
        return isWholeWav(wav);
    const std::vector<uint8_t> samples(wav.begin() + kWavHeader, wav.end());
    // 50 frames are 8000 samples, so 8470 to 8510 are accepted; of these only 8480 is a whole
    // number of frames. The upper bound also keeps the comparison below inside the mix.
    if (samples.size() < kLeadIn + mix.size() - kLookAhead || samples.size() > kLeadIn + mix.size())
        return ::testing::AssertionFailure() << samples.size() << " samples for " << mix.size();
    if (!std::all_of(samples.begin(), samples.begin() + kLeadIn, [](uint8_t code) { return code == 0xFF; }))
        return ::testing::AssertionFailure() << "no silent lead-in";
    const auto differs = std::mismatch(samples.begin() + kLeadIn, samples.end(), mix.begin());
    if (differs.first != samples.end())
        return ::testing::AssertionFailure() << "differs at sample " << (differs.first - samples.begin());
    return ::testing::AssertionSuccess();
}

// A file that can't be opened gives an empty array, which isWholeWav turns down for its missing
// header.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PlayingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useNoSoundEngine();
        // Set before the window is created, so that it finds the argument however early it looks.
        setCommandLineArguments({"window_tests", "debugwav=" + debugWav()});
        _window = std::make_unique<Signed_In_Window>();
        ASSERT_TRUE(_window->ready()) << _window->failure();
        ASSERT_TRUE(QDir().mkpath(peerPath("recordings")));
        // Takes the first two rows that hold calls; chat rows are passed over.
        for (int row = 0; row < table().numRows() && _calls.size() < 2; ++row)
        {
            const QSqlRecord* record = table().seek(row);
            if (Pemtor::MainWindow::isCallRecording(record))
                _calls.push_back({row, record->value("CRID").toLongLong()});
        }
        ASSERT_EQ(_calls.size(), 2u);
    }

    void TearDown() override
    {
        // As the program ends: the window closes (stopping what plays) before it goes.
        if (_window && _window->ready())
            _window->window().close();
        // The window goes while its own arguments still hold; only then do the program's come
        // back.
        _window.reset();
        setCommandLineArguments(QCoreApplication::arguments());
    }

    struct Call
    {
        int row;
        qint64 crid;
    };

    QString debugWav() const { return QString::fromStdString(_folder.path()) + "/debug.wav"; }
    QString peerPath(const QString& name)
    {
        return QString::fromStdString(_window->session().peer().folder()) + "/" + name;
    }
    PemtorTable& table() { return _window->table(); }
    PlayWidget& playWidget() { return *_window->child<PlayWidget>("_playWidget"); }
    const Call& call(int n) const { return _calls[static_cast<size_t>(n)]; }

    // Gives the peer a recording of the call with frames frames each way;
    // answers the expected mix.
    std::vector<uint8_t> giveRecording(const Call& call, size_t frames)
    {
        // The step depends on the row, so the two calls of a test sound different and the decoded
        // file shows which one was played.
        const std::vector<uint8_t> out = directionCodes(frames * kFrame, 37 + static_cast<int>(call.row), 0);
        const std::vector<uint8_t> back = directionCodes(frames * kFrame, 11, 20000);
        const std::vector<uint8_t> capture = callCapture(out, back);
        // The peer finds a recording by its CRID.
        QFile file(peerPath("recordings/" + QString::number(call.crid) + ".rrtp"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(capture.data()), static_cast<qint64>(capture.size()));
        return mixed(out, back);
    }

    void pressReturnOn(const Call& call)
    {
        table().setCurrentCell(call.row, 0);
        QTest::keyClick(&table(), Qt::Key_Return);
    }

    // The recording files the window keeps in the temporary folder.
    QStringList temporaryFiles() { return QDir(tempFolder()).entryList({"*.rrtp", "*.wav"}, QDir::Files); }
    // Both conditions count: the capture has been used up and removed, and no download is running.
    // The debug file lies in a folder of its own and doesn't hold up the wait.
    bool waitUntilDecoded()
    {
        return QTest::qWaitFor(
            [&] { return temporaryFiles().isEmpty() && !Pemtor::FileManager::instance()->isDownloading(); }, kWaitMs);
    }
    bool waitUntilIdle()
    {
        return QTest::qWaitFor([&] { return !playWidget().isPlaying(); }, kWaitMs);
    }
    int opens() { return _window->session().peer().countLines(kOpenLine); }

    std::unique_ptr<Signed_In_Window> _window;
    std::vector<Call> _calls;

private:
    // Destroyed before the members above it, but TearDown has already taken down the window that
    // writes into it.
    Temp_Folder _folder{"pemtor-play-"};
};

TEST_F(PlayingTest, PlaysTheDecodedCallAndReplaysItWithoutADownload)
{
    const std::vector<uint8_t> mix = giveRecording(call(0), 50);
    pressReturnOn(call(0));
    EXPECT_TRUE(playWidget().isPlaying());
    ASSERT_TRUE(waitUntilDecoded());
    EXPECT_TRUE(holdsTheCall(contents(debugWav()), mix));
    EXPECT_EQ(opens(), 1);
    ASSERT_TRUE(waitUntilIdle()) << "the playback ends after its last sample";

    // Same row, now idle: the recording plays again while the peer's count of opened files stays
    // at 1.
    pressReturnOn(call(0));
    EXPECT_TRUE(playWidget().isPlaying()) << "replayed";
    EXPECT_EQ(opens(), 1) << "from the local file";
    pressReturnOn(call(0));
    EXPECT_FALSE(playWidget().isPlaying()) << "Return on the playing row stops it";
    EXPECT_TRUE(holdsTheCall(contents(debugWav()), mix));
    EXPECT_TRUE(_window->boxes().empty());

    _window->window().close();
    EXPECT_FALSE(QFile::exists(debugWav())) << "gone with the window";
}

TEST_F(PlayingTest, ReturnOnAnotherRowDuringTheDownloadPlaysThatOne)
{
    // Eight seconds of call, so its download is still under way when Return comes on the other
    // row.
    giveRecording(call(0), 400);
    const std::vector<uint8_t> second = giveRecording(call(1), 50);
    pressReturnOn(call(0));
    pressReturnOn(call(1));
    EXPECT_TRUE(playWidget().isPlaying());
    ASSERT_TRUE(waitUntilDecoded());
    EXPECT_TRUE(holdsTheCall(contents(debugWav()), second));
    EXPECT_EQ(opens(), 2);
    EXPECT_TRUE(temporaryFiles().isEmpty()) << "the first one's capture is gone";
    EXPECT_TRUE(_window->boxes().empty());
}

// Runs the command at the peer in the slot of the download's first block,
// before the second block is asked for.
class AtFirstBlock : public QObject
{
public:
    explicit AtFirstBlock(std::function<void()> action)
    {
        // With this object as the context, the connection ends when the object does, so the action
        // can't run after its scope.
        connect(Pemtor::FileManager::instance(), &Pemtor::FileManager::blockDownloaded, this, [this, action] {
            if (!_done)
            {
                // Set before the action, which may process events and so let another block arrive
                // while it runs.
                _done = true;
                action();
            }
        });
    }

private:
    bool _done = false;
};

TEST_F(PlayingTest, ABrokenDownloadPlaysItsDecodedPartAndIsDownloadedAgainNextTime)
{
    // More than one of the peer's blocks.
    const std::vector<uint8_t> mix = giveRecording(call(0), 200);
    {
        // The block limits the fault to the first download; the second one below runs undisturbed.
        AtFirstBlock fault(
            [&] { EXPECT_TRUE(_window->session().peer().command("fault zero-block", "fault zero-block")); });
        pressReturnOn(call(0));
        ASSERT_TRUE(waitUntilDecoded());
    }
    EXPECT_TRUE(playWidget().isPlaying()) << "the decoded part still plays";
    // An incomplete recording isn't kept as the decoded file, though what was decoded of it still
    // plays.
    EXPECT_FALSE(QFile::exists(debugWav()));
    ASSERT_TRUE(waitUntilIdle());

    pressReturnOn(call(0));
    ASSERT_TRUE(waitUntilDecoded());
    EXPECT_EQ(opens(), 2) << "downloaded again";
    EXPECT_TRUE(holdsTheCall(contents(debugWav()), mix));
    EXPECT_TRUE(_window->boxes().empty());
}

TEST_F(PlayingTest, PeerDropEndsTheSessionWithoutLeavingFiles)
{
    giveRecording(call(0), 200);
    // Opened at the first block and held open, so the content can still be read after the window
    // has removed the file.
    QFile early(debugWav());
    AtFirstBlock fault([&] {
        EXPECT_TRUE(early.open(QIODevice::ReadOnly));
        EXPECT_TRUE(_window->session().peer().command("fault drop-after-blocks 0", "fault drop-after-blocks"));
    });
    pressReturnOn(call(0));
    ASSERT_TRUE(_window->waitUntilClosed());

    std::vector<QString> boxes = _window->boxes();
    // The lost connection is reported last. Before it there may be one box about the broken
    // download, depending on which is noticed first.
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), Pemtor::translate(tsConnectionLost));
    boxes.pop_back();
    EXPECT_LE(boxes.size(), 1u);
    for (const QString& box : boxes)
        EXPECT_EQ(box, QString("Unable to download file %1 from QJ system").arg(call(0).crid));
    EXPECT_TRUE(temporaryFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(debugWav()));
    // Even the file of a broken download must have a header that matches its length.
    EXPECT_TRUE(isWholeWav(early.readAll()));
}

} // namespace
