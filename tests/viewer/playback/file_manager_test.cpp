// The file manager against the test peer as a process (blocks of 1000
// bytes): downloads by id with their signals and failures, a transfer by
// path beside a running download, and log uploads.
#include "viewer/playback/file_manager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture_builder.h"
#include "common/temp_folder.h"
#include "ipc/common_types.h"
#include "ipc/file_transfer.h"
#include "media/progress_callback.h"
#include "qj_connection_peer.h"
#include "viewer/playback/decoder.h"
#include "viewer/session/message_receiver.h"
#include "viewer/session/pemtor_logging_file_manager.h"
#include "viewer/session/qj_connection.h"
#include "viewer/windows/message_boxes.h"
#include "viewer_home.h"

namespace {

using Pemtor::FileManager;

// Handed to the peer in SetUp and used again by completeRun, so the signals expected match the
// blocks really served. A recording of 3500 bytes arrives as blocks ending at 1000, 2000, 3000 and
// 3500.
constexpr int kBlockSize = 1000;
constexpr int kWaitMs = 20000;
// Both ids lie just above 2^33, so an id cut to 32 bits anywhere on the way would turn into 1 or 8
// and show up in the signals, the box texts or the recording's file name.
constexpr int64_t kId = 8589934593;
constexpr int64_t kOtherId = 8589934600;
// Start of the peer's output line for one uploaded block. blockSendLines counts and picks lines by
// it, so it has to match the peer's wording exactly.
constexpr const char* kBlockSendLine = "file service: block send";

// Repeatable noise from a linear congruential generator: the same seed gives the same bytes, so a
// test can build its expected content anew. A shorter size gives a prefix of a longer one. The top
// byte of the state is taken because the low bits of such a generator repeat quickly; the unsigned
// overflow is well defined.
QByteArray patternBytes(int size, uint32_t seed)
{
    QByteArray bytes(size, '\0');
    for (char& byte : bytes)
    {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// A file that cannot be opened yields a marker text instead of nothing, so a missing file does not
// compare equal to an empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A short write counts as a failure. The file is closed on return, so the peer process can then
// read all of the bytes.
bool writeContents(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The signals of a download that ran to its end.
std::vector<std::string> completeRun(int64_t id, int length)
{
    std::vector<std::string> events{"started " + std::to_string(id) + " " + std::to_string(length)};
    // A length of 0 skips the loop, which leaves only "started" and "stopped 1 0".
    for (int done = 0; done < length;)
    {
        // The last block may be short: for 3500 the count goes from 3000 to 3500, not to 4000.
        done = std::min(done + kBlockSize, length);
        events.push_back("block " + std::to_string(done));
    }
    events.push_back("stopped 1 " + std::to_string(length));
    return events;
}

// What the file manager reports, in order, and the event-loop turn in which
// each block came (a zero-delay timer counts the turns).
class SignalLog : public QObject
{
public:
    // Connects to the one file manager of the program with this object as the context, so the
    // connections end with the log and several logs can follow each other in a test.
    SignalLog()
    {
        FileManager* fileManager = FileManager::instance();
        connect(fileManager, &FileManager::startedDownload, this,
                [this](const QString& name, const QString&, long length) {
                    events.push_back("started " + name.toStdString() + " " + std::to_string(length));
                });
        // The block is logged before the hook runs, so whatever the hook sets off, such as the
        // stop of this download, stands after it in events.
        connect(fileManager, &FileManager::blockDownloaded, this, [this](long downloaded) {
            events.push_back("block " + std::to_string(downloaded));
            turns.push_back(turn);
            if (onBlock)
                onBlock();
        });
        connect(fileManager, &FileManager::stoppedDownload, this, [this](bool success, long downloaded) {
            events.push_back("stopped " + std::to_string(success ? 1 : 0) + " " + std::to_string(downloaded));
            ++stops;
        });
        // The timer can fire only when control is back in an event loop. Blocks with the same turn
        // number therefore came without a pass through the loop between them.
        connect(&_ticker, &QTimer::timeout, this, [this] { ++turn; });
        _ticker.start(0);
    }

    // Runs the event loop until enough downloads have stopped and returns false after 20 seconds.
    // Asynchronous downloads need this loop to make progress.
    bool waitForStops(int count)
    {
        return QTest::qWaitFor([&] { return stops >= count; }, kWaitMs);
    }

    std::vector<std::string> events;
    std::vector<int> turns;
    int turn = 0;
    int stops = 0;
    std::function<void()> onBlock;

private:
    QTimer _ticker;
};

// Gives each test a peer process of its own, a home set up from the peer's folder, an open
// connection and a recorder in place of the message boxes. The file manager itself is shared by
// the whole program, so TearDown has to leave it idle.
class FileManagerTest : public ::testing::Test
{
protected:
    // The order matters: the home needs the peer's folder and the connection needs its address.
    // The presenter is replaced before the connection opens, so a box raised while connecting is
    // recorded too.
    void SetUp() override
    {
        QJ_Connection_Peer::Options options;
        options.blockSize = kBlockSize;
        _peer = std::make_unique<QJ_Connection_Peer>(options);
        ASSERT_FALSE(_peer->address().isEmpty()) << _peer->failure().toStdString();
        _home.emplace(_peer->folder());
        // The text is recorded before onBox runs, so a hook that acts on the file manager finds
        // its box already in the list. Every box is answered with 1 at once, without waiting for a
        // user.
        _previousPresenter = Pemtor::setMessageBoxPresenter([this](const Pemtor::MessageBoxRequest& request) {
            boxes.push_back(request.text.toStdString());
            if (onBox)
                onBox();
            return 1;
        });
        _connection = std::make_unique<Pemtor::QJConnection>();
        ASSERT_TRUE(_connection->open(_peer->address(), "demo", "demo"));
        ASSERT_TRUE(QDir().mkpath(peerPath("recordings")));
    }

    // A download still running is stopped first, while its connection and peer exist. The
    // presenter is given back only after both steps, because a box raised by them would still go
    // to this test's recorder.
    void TearDown() override
    {
        FileManager::instance()->stop(false);
        _connection.reset();
        // The message receiver outlives the test. Messages still queued for it would otherwise be
        // delivered during the next test, which has another connection.
        QCoreApplication::removePostedEvents(Pemtor::MessageReceiver::instance());
        Pemtor::setMessageBoxPresenter(_previousPresenter);
        _home.reset();
        _peer.reset();
    }

    QString peerPath(const QString& name) const { return QString::fromStdString(_peer->folder()) + "/" + name; }
    QString localPath(const QString& name) const { return QString::fromStdString(_local.path()) + "/" + name; }
    // Stores bytes where the peer looks up a recording by its id, as recordings/<id>.rrtp. Writing
    // the same id again replaces the earlier content.
    bool writeRecording(int64_t id, const QByteArray& bytes)
    {
        return writeContents(peerPath("recordings/" + QString::number(id) + ".rrtp"), bytes);
    }
    // The peer echoes a fault command's first two words.
    bool peerCommand(const QString& command) { return _peer->command(command, command.section(' ', 0, 1)); }
    // The peer's reports of the blocks it was sent, once count of them came.
    std::vector<std::string> blockSendLines(int count)
    {
        // Fewer lines than asked for show as a failed comparison.
        (void)QTest::qWaitFor([&] { return _peer->countLines(kBlockSendLine) >= count; }, kWaitMs);
        // All matching lines are returned, not just the first count of them, so a block sent too
        // often also breaks the comparison.
        std::vector<std::string> lines;
        for (const QString& line : _peer->lines())
            if (line.startsWith(kBlockSendLine))
                lines.push_back(line.toStdString());
        return lines;
    }

    std::vector<std::string> boxes;
    // Runs inside the presenter, that is, while the code that raised the box is still on the
    // stack.
    std::function<void()> onBox;

private:
    std::unique_ptr<QJ_Connection_Peer> _peer;
    // Optional because it is built from the peer's folder, which is known only once SetUp has
    // started the peer.
    std::optional<Viewer_Home> _home;
    std::unique_ptr<Pemtor::QJConnection> _connection;
    Pemtor::MessageBoxPresenter _previousPresenter;
    Temp_Folder _local{"pemtor-fm-"};
};

// One row of the table below: how the peer and the local path are prepared, and what download()
// must return, signal and show.
struct DownloadRun
{
    // Also becomes part of the local file name, so rows do not write over each other's results.
    const char* name;
    // A control command for the peer before the download; empty for none.
    const char* fault;
    int length;
    // The local path lies under a plain file, so it cannot be created.
    bool blockedLocalPath;
    bool synchronous;
    // What download() returns. For an asynchronous run this tells only whether it started: the
    // "zero block" row returns true and still ends with "stopped 0 0", while its synchronous twin
    // returns false.
    bool result;
    // Empty: the signals of a complete run.
    std::vector<std::string> signalsIfNotComplete;
    // "%1" stands for the local path.
    std::vector<std::string> boxes;
};

TEST_F(FileManagerTest, DownloadsByIdBlockByBlock)
{
    const std::string started = "started " + std::to_string(kId) + " 3500";
    const std::string refused = "Unable to download file " + std::to_string(kId) + " from QJ system";
    // A list of just "-" marks a run that must emit no signal at all; an empty list could not say
    // so, since it stands for a complete run.
    const std::vector<DownloadRun> runs = {
        {"asynchronous", "", 3500, false, false, true, {}, {}},
        {"synchronous", "", 3500, false, true, true, {}, {}},
        {"empty file", "", 0, false, false, true, {}, {}},
        {"refused open", "fault refuse-open", 3500, false, false, false, {"-"}, {refused}},
        {"zero block", "fault zero-block", 3500, false, false, true, {started, "stopped 0 0"}, {}},
        {"zero block, synchronous", "fault zero-block", 3500, false, true, false, {started, "stopped 0 0"}, {}},
        {"unwritable local path", "", 3500, true, false, false, {"-"}, {"Unable to write to local file %1"}},
    };
    const QByteArray bytes = patternBytes(3500, 7);
    // With a plain file of this name in place, "plain/local.rrtp" has no folder to go into, which
    // makes the local path fail whatever rights the user has.
    ASSERT_TRUE(writeContents(localPath("plain"), "in the way"));
    for (const DownloadRun& run : runs)
    {
        SCOPED_TRACE(run.name);
        // The rows share one fixture, so boxes of the row before would otherwise be counted again.
        boxes.clear();
        ASSERT_TRUE(writeRecording(kId, bytes.left(run.length)));
        if (*run.fault)
        {
            ASSERT_TRUE(peerCommand(run.fault));
        }
        const QString local =
            localPath(run.blockedLocalPath ? "plain/local.rrtp" : QString("local-%1.rrtp").arg(run.name));
        // Created after the peer command, which may itself take time, so that the turn count is
        // still 0 when the download is called.
        SignalLog log;

        EXPECT_EQ(FileManager::instance()->download(AT_VRM, kId, local, run.synchronous, nullptr), run.result);
        if (run.synchronous)
        {
            EXPECT_EQ(log.stops, 1) << "done before the call returns";
            // A synchronous download delivers its blocks without letting the ticker fire, so each
            // of them carries turn 0.
            EXPECT_TRUE(std::all_of(log.turns.begin(), log.turns.end(), [](int turn) { return turn == 0; }));
        }
        else if (run.result)
        {
            EXPECT_TRUE(log.turns.empty()) << "no block before the first turn";
            ASSERT_TRUE(log.waitForStops(1));
            // Finds a neighbouring pair whose first turn is not below its second; finding none
            // means the turns strictly rise. Turns 1, 2, 3, 4 pass, while 1, 2, 2, 3 would mean
            // two blocks in one turn.
            EXPECT_TRUE(std::adjacent_find(log.turns.begin(), log.turns.end(), std::greater_equal<int>()) ==
                        log.turns.end())
                << "one block per turn";
        }
        // One more pass through the event loop lets a late signal or box arrive before the lists
        // are compared.
        QTest::qWait(0);

        std::vector<std::string> expectedBoxes;
        // The box names the local path, which exists only at run time, so it is filled into the
        // expected text here.
        for (const std::string& box : run.boxes)
            expectedBoxes.push_back(QString::fromStdString(box).replace("%1", local).toStdString());
        EXPECT_EQ(boxes, expectedBoxes);
        if (run.signalsIfNotComplete.empty())
        {
            EXPECT_EQ(log.events, completeRun(kId, run.length));
            EXPECT_EQ(contents(local), bytes.left(run.length));
            // The finished recording must not be readable by the group or by others; both bits are
            // masked out together and have to be clear.
            EXPECT_EQ(static_cast<int>(QFile::permissions(local) & (QFileDevice::ReadOther | QFileDevice::ReadGroup)),
                      0);
        }
        else if (run.signalsIfNotComplete == std::vector<std::string>{"-"})
        {
            EXPECT_TRUE(log.events.empty()) << "a download that cannot start says nothing";
        }
        else
        {
            EXPECT_EQ(log.events, run.signalsIfNotComplete);
        }
        // Refused, failed and finished runs must all leave the manager idle, or the next row would
        // start by stopping a leftover download.
        EXPECT_FALSE(FileManager::instance()->isDownloading());
    }
}

// The limit of a download against a file whose length the service announces:
// one byte over is refused before the local file exists, one at it arrives
// whole.
TEST_F(FileManagerTest, RefusesAFileLongerThanTheLimitBeforeAnyData)
{
    // Three full blocks and a half one, so the limit is reached in the middle of a block rather
    // than on a block border.
    constexpr int kLimit = 3500;
    const struct
    {
        const char* name;
        int length;
        bool result;
    } runs[] = {{"one byte over", kLimit + 1, false}, {"at the limit", kLimit, true}};
    const QByteArray bytes = patternBytes(kLimit + 1, 8);
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.name);
        ASSERT_TRUE(writeRecording(kId, bytes.left(run.length)));
        const QString local = localPath(QString("limit-%1.rrtp").arg(run.name));
        SignalLog log;

        // Synchronous, so the return value is the final outcome and no event loop is needed. The
        // last argument is the limit in bytes.
        EXPECT_EQ(FileManager::instance()->download(AT_VRM, kId, local, true, nullptr, kLimit), run.result);

        // Tells a refusal for length from other failures. It must be false again after a run that
        // fits, although the run before it set it.
        EXPECT_EQ(FileManager::instance()->exceededLimit(), !run.result);
        if (run.result)
        {
            EXPECT_EQ(log.events, completeRun(kId, run.length));
            EXPECT_EQ(contents(local), bytes.left(run.length));
        }
        else
        {
            EXPECT_TRUE(log.events.empty());
            EXPECT_FALSE(QFile::exists(local));
        }
        // Passing the limit is reported through the return value and exceededLimit(), not through
        // a box.
        EXPECT_TRUE(boxes.empty());
    }
}

// Appends to the peer's file once its length has been announced, as a file
// still being written grows.
class GrowingFile : public Quib::IProgressCallback
{
public:
    GrowingFile(const QString& path, const QByteArray& tail) : _path(path), _tail(tail) {}
    // Append mode keeps the 1500 bytes already announced and adds the 600 of the tail behind them.
    // The file is closed before the first block is asked for, so the peer sees all 2100.
    bool init() override
    {
        QFile file(_path);
        EXPECT_TRUE(file.open(QIODevice::Append) && file.write(_tail) == _tail.size());
        return true;
    }
    bool progress(int) override { return true; }
    bool done(bool) override { return true; }

private:
    QString _path;
    QByteArray _tail;
};

// A file announced at 1500 bytes that has grown to 2100: the download takes
// blocks up to the limit and stops before the one that would pass it.
TEST_F(FileManagerTest, StopsADownloadBeforeItPassesTheLimit)
{
    const std::string started = "started " + std::to_string(kId) + " 1500";
    // After the first block 1000 bytes are there and the next block would make it 2000. A limit of
    // 1999 stops at 1000 and fails. A limit of 2000 takes that block and succeeds, since the
    // announced 1500 bytes are covered; the last 100 are left alone.
    const struct
    {
        const char* name;
        int64_t limit;
        bool result;
        std::vector<std::string> events;
    } runs[] = {
        {"one byte over", 1999, false, {started, "block 1000", "stopped 0 1000"}},
        {"at the limit", 2000, true, {started, "block 1000", "block 2000", "stopped 1 2000"}},
    };
    const QByteArray bytes = patternBytes(2100, 9);
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.name);
        // Cuts the file back to its announced length, because the callback of the previous run has
        // made it longer.
        ASSERT_TRUE(writeRecording(kId, bytes.left(1500)));
        GrowingFile growing(peerPath("recordings/" + QString::number(kId) + ".rrtp"), bytes.mid(1500));
        const QString local = localPath(QString("growing-%1.rrtp").arg(run.name));
        SignalLog log;

        EXPECT_EQ(FileManager::instance()->download(AT_VRM, kId, local, true, &growing, run.limit), run.result);

        EXPECT_EQ(FileManager::instance()->exceededLimit(), !run.result);
        EXPECT_EQ(log.events, run.events);
        EXPECT_EQ(contents(local), bytes.left(run.result ? 2000 : 1000)) << "nothing past the limit is written";
        EXPECT_TRUE(boxes.empty());
    }
}

// A download started from a slot of the running one ends that one first.
TEST_F(FileManagerTest, SecondDownloadStopsTheRunningOneFirst)
{
    ASSERT_TRUE(writeRecording(kId, patternBytes(5000, 1)));
    ASSERT_TRUE(writeRecording(kOtherId, patternBytes(2000, 2)));
    SignalLog log;
    bool first = true;
    // The second download's blocks reach this same slot. std::exchange lets only the first call
    // through; without it each block would start the other download again.
    log.onBlock = [&] {
        if (!std::exchange(first, false))
            return;
        EXPECT_TRUE(FileManager::instance()->download(AT_VRM, kOtherId, localPath("b.rrtp"), false, nullptr));
    };
    ASSERT_TRUE(FileManager::instance()->download(AT_VRM, kId, localPath("a.rrtp"), false, nullptr));
    // Two stops are awaited because the interrupted download reports its own end as well as the
    // one that replaces it.
    ASSERT_TRUE(log.waitForStops(2));
    // The failed stop of the first recording comes before the start of the second, so a listener
    // never sees two downloads overlap. None of the four blocks still due from the first may
    // follow.
    std::vector<std::string> expected = {"started " + std::to_string(kId) + " 5000", "block 1000", "stopped 0 1000"};
    for (const std::string& event : completeRun(kOtherId, 2000))
        expected.push_back(event);
    EXPECT_EQ(log.events, expected);
    EXPECT_EQ(contents(localPath("b.rrtp")), patternBytes(2000, 2));
    EXPECT_TRUE(boxes.empty());
}

// The tunnel goes after the first block: the failed read's box may stop the
// download from inside, which must neither crash nor report twice.
TEST_F(FileManagerTest, StopFromTheBoxOfABrokenTransfer)
{
    ASSERT_TRUE(writeRecording(kId, patternBytes(5000, 3)));
    // Set before the download starts, so that exactly one block arrives and the second read is the
    // one that fails.
    ASSERT_TRUE(peerCommand("fault drop-after-blocks 1"));
    SignalLog log;
    // Calls stop() from within the manager's own handling of the failed read, when the download is
    // already being ended.
    onBox = [] { FileManager::instance()->stop(false); };
    ASSERT_TRUE(FileManager::instance()->download(AT_VRM, kId, localPath("a.rrtp"), false, nullptr));
    ASSERT_TRUE(log.waitForStops(1));
    // Gives a second "stopped" signal time to appear; waiting for one stop alone would not notice
    // it.
    QTest::qWait(0);
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"started " + std::to_string(kId) + " 5000", "block 1000", "stopped 0 1000"}));
    EXPECT_EQ(boxes, std::vector<std::string>{"Unable to download file " + std::to_string(kId) + " from QJ system"});
}

// Decodes the recording's download into wavPath; the hook runs in the first
// block's slot.
std::vector<std::string> decodedDownload(const QString& rrtpPath, const QString& wavPath,
                                         const std::function<void()>& hook)
{
    // The decoder is not passed to the download, so it has to be started first to be in place for
    // the first block. It is destroyed on return, and the callers look at the WAV only after that.
    Pemtor::Decoder decoder;
    EXPECT_TRUE(decoder.startDecoding(wavPath));
    SignalLog log;
    bool first = true;
    log.onBlock = [&] {
        if (std::exchange(first, false) && hook)
            hook();
    };
    // These checks do not abort, since gtest's ASSERT macros work only in functions returning
    // void.
    EXPECT_TRUE(FileManager::instance()->download(AT_VRM, kId, rrtpPath, false, nullptr));
    EXPECT_TRUE(log.waitForStops(1));
    return log.events;
}

TEST_F(FileManagerTest, DebugConfigurationByPathLeavesTheRunningDownloadAlone)
{
    const std::vector<uint8_t> captureBytes = CaptureBuilder::stream(sweepCodes(40 * 160)).bytes();
    const QByteArray capture(reinterpret_cast<const char*>(captureBytes.data()),
                             static_cast<qsizetype>(captureBytes.size()));
    ASSERT_TRUE(writeRecording(kId, capture));
    // The run without a hook sets the standard: the second run must give the same signals and the
    // same WAV although a whole transfer takes place inside its first block.
    const std::vector<std::string> undisturbed = decodedDownload(localPath("1.rrtp"), localPath("1.wav"), nullptr);
    bool fetched = false;
    const std::vector<std::string> disturbed = decodedDownload(localPath("2.rrtp"), localPath("2.wav"), [&] {
        fetched = Pemtor::PemtorLoggingFileManager().downloadFile("PEMTOR.ini", localPath("PEMTOR.ini"));
    });
    EXPECT_TRUE(fetched);
    EXPECT_EQ(contents(localPath("PEMTOR.ini")), contents(peerPath("PEMTOR.ini")));
    EXPECT_EQ(undisturbed, completeRun(kId, capture.size()));
    // Equal event lists also show that the transfer by path sends none of the download signals
    // itself; they would stand between the blocks here.
    EXPECT_EQ(disturbed, undisturbed);
    EXPECT_EQ(contents(localPath("2.rrtp")), capture);
    // More than the 44 bytes of a WAV header means that samples were decoded. Without this check
    // two WAVs holding no audio would pass the comparison below.
    EXPECT_GT(contents(localPath("1.wav")).size(), 44);
    EXPECT_EQ(contents(localPath("2.wav")), contents(localPath("1.wav")));
    EXPECT_TRUE(boxes.empty());
}

// 25000 bytes split into 10240, 10240 and 4520. The upload's block size is its own and does not
// follow the 1000 bytes the peer uses for downloads.
TEST_F(FileManagerTest, LogUploadSendsBlocksOf10240Bytes)
{
    const QByteArray log = patternBytes(25000, 4);
    ASSERT_TRUE(writeContents(localPath("pemtor.log"), log));
    EXPECT_TRUE(Pemtor::PemtorLoggingFileManager().uploadFile(localPath("pemtor.log"), "pemtor.log"));
    EXPECT_EQ(contents(peerPath("uploads/pemtor.log")), log);
    EXPECT_EQ(blockSendLines(3), (std::vector<std::string>{"file service: block send 10240 bytes: stored",
                                                           "file service: block send 10240 bytes: stored",
                                                           "file service: block send 4520 bytes: stored"}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FileManagerTest, RefusedBlockEndsTheUploadWithOneBox)
{
    ASSERT_TRUE(writeContents(localPath("pemtor.log"), patternBytes(25000, 5)));
    ASSERT_TRUE(peerCommand("fault refuse-send"));
    EXPECT_FALSE(Pemtor::PemtorLoggingFileManager().uploadFile(localPath("pemtor.log"), "pemtor.log"));
    EXPECT_EQ(boxes, std::vector<std::string>{"Unable to upload file pemtor.log to QJ system"});
    // The list holds a single line, so the two blocks that would follow were not sent after the
    // refusal.
    EXPECT_EQ(blockSendLines(1), std::vector<std::string>{"file service: block send 10240 bytes: refused"});
    // The peer has created the file but stored nothing in it; a missing file would give the marker
    // text of contents() instead.
    EXPECT_EQ(contents(peerPath("uploads/pemtor.log")), QByteArray());
}

// Truncates the file after the first block and tries a nested transfer.
class ShrinkingFile : public Quib::IProgressCallback
{
public:
    explicit ShrinkingFile(const QString& path) : _path(path) {}
    bool init() override { return true; }
    bool progress(int percent) override
    {
        percents.push_back(percent);
        if (percents.size() == 1)
        {
            // The new end lies beyond the 10240 bytes already sent, so the next read still finds
            // data, but only 4760 bytes instead of a full block.
            QFile(_path).resize(15000);
            // Asks for a second transfer by path while the upload is inside this callback. The
            // answer is kept for the test to check.
            nestedResult = FileManager::instance()->downloadByPath("PEMTOR.ini", _path + ".ini", IO_INI, 0, nullptr);
        }
        return true;
    }
    bool done(bool) override
    {
        ++doneCalls;
        return true;
    }

    std::vector<int> percents;
    // Starts as true so that the test fails if the nested transfer is never tried.
    bool nestedResult = true;
    int doneCalls = 0;

private:
    QString _path;
};

TEST_F(FileManagerTest, UploadOfAShrinkingFileSendsOnlyWhatWasRead)
{
    const QByteArray log = patternBytes(25000, 6);
    ASSERT_TRUE(writeContents(localPath("pemtor.log"), log));
    ShrinkingFile callback(localPath("pemtor.log"));
    EXPECT_FALSE(FileManager::instance()->upload(localPath("pemtor.log"), "pemtor.log", IO_LOG_CURRENT, 0, &callback));
    // The bytes read before the file ran out are still sent, 10240 + 4760 = 15000, and only then
    // does the upload fail.
    EXPECT_EQ(contents(peerPath("uploads/pemtor.log")), log.left(15000));
    EXPECT_EQ(blockSendLines(2), (std::vector<std::string>{"file service: block send 10240 bytes: stored",
                                                           "file service: block send 4760 bytes: stored"}));
    EXPECT_EQ(boxes,
              std::vector<std::string>{"Unable to read from local file " + localPath("pemtor.log").toStdString()});
    // 10240 of 25000 bytes is 40.96 percent, rounded down. The short second block is sent without
    // a further progress call.
    EXPECT_EQ(callback.percents, std::vector<int>{40});
    EXPECT_FALSE(callback.nestedResult) << "a transfer by path never nests";
    // A failed upload ends with the box and the false result; done() is not called for it.
    EXPECT_EQ(callback.doneCalls, 0);
}

} // namespace
