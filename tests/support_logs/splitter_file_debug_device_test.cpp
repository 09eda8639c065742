/*
 * Tests how the file device names, opens, rotates and closes its log. Most tests load a
 * configuration, write lines through the debug manager and then read the files back; a few build a
 * device directly. The device looks at its file only when more than ten seconds have passed on the
 * test clock, so a test has to advance the clock and then write a line before a rotation or a
 * repair can happen.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "log_files_test_support.h"
#include "support/logs/log_files.h"
#include "support/logs/splitter_file_debug_device.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

using Splitter_File_Debug_Device_Test = Log_Files_Test;

struct Name_Case
{
    const char* deviceName;
    const char* fileName;
};

TEST_F(Splitter_File_Debug_Device_Test, DeviceNameIsReducedToAFileNameInTheLogFolder)
{
    // Only the part after the last slash counts. "logs/" leaves nothing there and "a/./.." leaves
    // "..", so both fall back to "pemtor", as do the empty name and the dots alone.
    const Name_Case cases[] = {{"viewer", "viewer"}, {"../../x", "x"}, {"/etc/passwd", "passwd"}, {"", "pemtor"},
                               {".", "pemtor"},      {"..", "pemtor"}, {"logs/", "pemtor"},       {"a/./..", "pemtor"}};
    for (const Name_Case& c : cases)
    {
        EXPECT_EQ(Splitter_File_Debug_Device::logFileName(c.deviceName), QString(c.fileName)) << c.deviceName;
        Splitter_File_Debug_Device device(c.deviceName);
        EXPECT_EQ(device.filePath(), inFolder(QString(c.fileName) + ".ylog")) << c.deviceName;
        EXPECT_EQ(device.rotatedFilePath(), inFolder(QString(c.fileName) + "_old.ylog")) << c.deviceName;
    }
}

TEST_F(Splitter_File_Debug_Device_Test, HostileConfiguredNameWritesAPrivateFileInTheLogFolder)
{
    reloadWithDevice("../../escaped");
    writeLine("kept inside");
    EXPECT_EQ(readFile(inFolder("escaped.ylog")), "kept inside\n");
    // cleanPath resolves the two steps upwards and gives the place where the file would be if the
    // name were used as it stands.
    EXPECT_FALSE(QFileInfo::exists(QDir::cleanPath(folder() + "/../../escaped.ylog")));
    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(inFolder("escaped.ylog")).constData(), &status), 0);
    // The mask drops the file type bits; 0600 lets only the owner read and write.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(Splitter_File_Debug_Device_Test, NameCarriesAddressAndSessionStamp)
{
    // The parts join in the order name, address, stamp, and a part that is not set yet adds
    // nothing.
    EXPECT_EQ(Splitter_File_Debug_Device::extendedName("viewer"), "viewer");
    setLogServerAddress("10.1.2.3");
    EXPECT_EQ(Splitter_File_Debug_Device::extendedName("viewer"), "viewer_10.1.2.3");
    startLogSession();
    const QString stamp = logSessionStamp();
    // A stamp looks like 2020_01_01.000000.
    EXPECT_TRUE(QRegularExpression("^\\d{4}_\\d\\d_\\d\\d\\.\\d{6}$").match(stamp).hasMatch()) << stamp.toStdString();

    Splitter_File_Debug_Device device("../viewer");
    EXPECT_EQ(device.filePath(), inFolder("viewer_10.1.2.3_" + stamp + ".ylog"));
    EXPECT_EQ(device.rotatedFilePath(), inFolder("viewer_10.1.2.3_" + stamp + "_old.ylog"));
}

TEST_F(Splitter_File_Debug_Device_Test, RotatesOnlyAtTheFirstSizeCheckMoreThanTenSecondsLater)
{
    writeFile(inFolder("rot_old.ylog"), "earlier rotation\n");
    reloadWithDevice("rot");
    writeRotationSize();
    // Exactly 10000 ms is not yet more than ten seconds, so the file stays although it has reached
    // the rotation size.
    advanceClock(10000);
    writeLine("still current");
    EXPECT_EQ(readFile(inFolder("rot_old.ylog")), "earlier rotation\n");
    EXPECT_THAT(readFile(inFolder("rot.ylog")), EndsWith("still current\n"));

    advanceClock(1);
    // At 10001 ms the check comes before the write, so this line starts the new file and the full
    // one takes the place of the earlier rotation.
    writeLine("new file");
    EXPECT_EQ(readFile(inFolder("rot.ylog")), "new file\n");
    const std::string rotated = readFile(inFolder("rot_old.ylog"));
    EXPECT_GE(qint64(rotated.size()), Splitter_File_Debug_Device::kRotationSize);
    EXPECT_THAT(rotated, EndsWith("still current\n"));
    EXPECT_THAT(rotated, Not(HasSubstr("earlier rotation")));
}

TEST_F(Splitter_File_Debug_Device_Test, FailedRotationKeepsWritingToTheSameFile)
{
    ASSERT_TRUE(QDir().mkpath(inFolder("rot_old.ylog")));
    // A file cannot be renamed onto a folder, and the entry inside also keeps the folder from
    // being removed as an empty one.
    writeFile(inFolder("rot_old.ylog/in_the_way"), "x");
    reloadWithDevice("rot");
    writeRotationSize();
    advanceClock(10001);
    writeLine("after the failed rename");

    const std::string current = readFile(inFolder("rot.ylog"));
    EXPECT_GT(qint64(current.size()), Splitter_File_Debug_Device::kRotationSize);
    // The new line follows directly on the last long one, so the failed rename lost nothing in
    // between.
    EXPECT_THAT(current, EndsWith(std::string(1023, 'x') + "\nafter the failed rename\n"));
    EXPECT_TRUE(QFileInfo(inFolder("rot_old.ylog")).isDir());
}

TEST_F(Splitter_File_Debug_Device_Test, FirstOpenEmptiesTheFileAndAReloadAppends)
{
    writeFile(inFolder("session.ylog"), "from an earlier run\n");
    reloadWithDevice("session");
    writeLine("first");
    // The second load of the same name within one run must not empty the file again, or "first"
    // would be lost.
    reloadWithDevice("session");
    writeLine("second");
    EXPECT_EQ(readFile(inFolder("session.ylog")), "first\nsecond\n");
}

TEST_F(Splitter_File_Debug_Device_Test, DeletedCurrentFileIsMadeAgainAtTheNextCheck)
{
    reloadWithDevice("gone");
    writeLine("one");
    ASSERT_TRUE(QFile::remove(inFolder("gone.ylog")));
    // The device still holds the deleted file open, so this line goes into a file that no longer
    // has a name.
    writeLine("lost with the deleted file");
    advanceClock(10001);
    // The check finds no file at the path and makes a new one; there is nothing to rotate, so no
    // old file appears.
    writeLine("two");
    EXPECT_EQ(readFile(inFolder("gone.ylog")), "two\n");
    EXPECT_FALSE(QFileInfo::exists(inFolder("gone_old.ylog")));
}

TEST_F(Splitter_File_Debug_Device_Test, ReplacedCurrentFileIsContinuedNotRotated)
{
    reloadWithDevice("swapped");
    writeLine("one");
    writeFile(inFolder("replacement"), "outside\n");
    // The rename puts a different file at the path while the device still has the first one open.
    // The next check has to notice this and append to the file now there.
    ASSERT_EQ(std::rename(QFile::encodeName(inFolder("replacement")).constData(),
                          QFile::encodeName(inFolder("swapped.ylog")).constData()),
              0);
    advanceClock(10001);
    writeLine("two");
    EXPECT_EQ(readFile(inFolder("swapped.ylog")), "outside\ntwo\n");
    EXPECT_FALSE(QFileInfo::exists(inFolder("swapped_old.ylog")));
}

TEST_F(Splitter_File_Debug_Device_Test, CloseWithoutTheFileLeavesTheRotatedFileAlone)
{
    writeFile(inFolder("closing_old.ylog"), "previous\n");
    Splitter_File_Debug_Device device("closing");
    ASSERT_TRUE(QFile::remove(inFolder("closing.ylog")));
    // With the current file gone, close() reports failure and must not touch the earlier rotated
    // file.
    EXPECT_FALSE(device.close());
    EXPECT_EQ(readFile(inFolder("closing_old.ylog")), "previous\n");
}

// Run under ThreadSanitizer: a worker rotates through the debug manager while
// the main thread changes the address that new devices take.
TEST_F(Splitter_File_Debug_Device_Test, RotationOnAWorkerWhileTheAddressChanges)
{
    reloadWithDevice("threads");
    // Ends the main thread's loop, which changes the address without pause for as long as the
    // worker is writing.
    std::atomic<bool> done{false};
    std::thread worker([this, &done] {
        for (int rotation = 0; rotation < 3; ++rotation)
        {
            writeRotationSize();
            // The first line written after each advance triggers the check, so the third full file
            // is left to the line "last".
            advanceClock(10001);
        }
        writeLine("last");
        done = true;
    });
    for (int i = 0; !done; ++i)
        setLogServerAddress(i % 2 ? "10.0.0.1" : "10.0.0.2");
    worker.join();

    // The pattern leaves room for an address in the name, since either address may be set when a
    // file is named.
    const QStringList rotated = QDir(folder()).entryList({"threads*_old.ylog"}, QDir::Files);
    EXPECT_FALSE(rotated.isEmpty());
}

} // namespace
