/*
 * Tests the log folder settings, the refresh of the log configuration and the upload of log files.
 * Each test fills a private folder, hands a recording manager to the code where one is needed,
 * makes one call and compares the folder's entries or the recorded names. Refreshing trims old
 * logs, downloads a configuration and reloads it, so those tests look at the files and at the
 * active log name together. The manager is passed as a bare pointer and has to be withdrawn before
 * the fixture dies.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "esl/esl_debug_device.h"
#include "fakes/fake_logging_file_manager.h"
#include "log_files_test_support.h"
#include "support/logs/log_files.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

using Log_Files_Settings_Test = Log_Files_Test;

// Sets access and modification time to whole seconds, so files given the same value tie exactly. A
// failed ASSERT leaves only this helper; the calling test goes on.
void setModified(const QString& path, time_t seconds)
{
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0) << path.toStdString();
}

// Hidden entries are listed too, so a leftover temporary file with a leading dot would be noticed.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST_F(Log_Files_Settings_Test, FactoryLeavesTheStandardDevicesToTheManager)
{
    // The caller owns the device that the factory returns. The path part of the name is dropped,
    // which leaves "viewer" as the log name.
    std::unique_ptr<ESL_Debug_Device> device(createSplitterFileDebugDevice("../viewer"));
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->valid());
    EXPECT_EQ(logName(), "viewer");
    for (const char* name : {"stdout", "stderr", "os_debug"})
    {
        // A null result leaves the name to the debug manager, and the log name of the last file
        // device has to survive it.
        EXPECT_EQ(createSplitterFileDebugDevice(name), nullptr) << name;
        EXPECT_EQ(logName(), "viewer") << name;
    }
}

TEST_F(Log_Files_Settings_Test, LogDirectoryChangesOnlyToAFolderThatIsOrCanBeMade)
{
    writeFile(inFolder("plain_file"), "in the way\n");
    // These are the current folder, the same folder spelt differently, a folder below a plain
    // file, which cannot be made, and an empty path.
    const QString unchanged[] = {folder(), folder() + "/./", inFolder("plain_file/sub"), QString()};
    for (const QString& path : unchanged)
    {
        setLogDirectory(path);
        EXPECT_EQ(logDirectory(), folder()) << path.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(inFolder("plain_file/sub")));

    setLogDirectory(inFolder("new/nested"));
    EXPECT_TRUE(QFileInfo(inFolder("new/nested")).isDir());
    EXPECT_EQ(logDirectory(), inFolder("new/nested"));
    setLogConfigFileName("PEMTOR.ini");
    EXPECT_EQ(logFilePath("a.ylog"), inFolder("new/nested/a.ylog"));
    EXPECT_EQ(logConfigFilePath(), inFolder("new/nested/PEMTOR.ini"));
}

TEST_F(Log_Files_Settings_Test, WithoutALogFolderPathsAreInTheWorkingFolder)
{
    // Drops the folder that the fixture set in SetUp.
    resetLogSettings();
    EXPECT_EQ(logFilePath("a.ylog"), QDir::current().absoluteFilePath("a.ylog"));
}

class Log_Files_Refresh_Test : public Log_Files_Test
{
protected:
    void SetUp() override
    {
        // The base fixture resets the log settings, so the configuration name can only be set
        // after it.
        Log_Files_Test::SetUp();
        setLogConfigFileName("PEMTOR.ini");
    }
    void TearDown() override
    {
        // The code under test holds a pointer to manager_, a member of this fixture, so it is
        // taken back while the member still exists.
        setLoggingFileManager(nullptr);
        Log_Files_Test::TearDown();
    }

    QString configPath() const { return inFolder("PEMTOR.ini"); }

    Fake_Logging_File_Manager manager_;
};

TEST_F(Log_Files_Refresh_Test, KeepsTheTenNewestLogFilesAndNothingElseIsRemoved)
{
    const time_t base = 1600000000;
    for (int i = 1; i <= 9; ++i)
    {
        const QString name = QString("newer_%1.ylog").arg(i);
        writeFile(inFolder(name), "log\n");
        setModified(inFolder(name), base + i);
    }
    // The tenth place goes to the greater name of two files of the same time.
    for (const char* name : {"tie_a.ylog", "tie_b.ylog", "old.dmp", "old.txt", "old.ylog.bak", "OLD.YLOG"})
    {
        writeFile(inFolder(name), "log\n");
        setModified(inFolder(name), base);
    }
    // It is older than every file here, so it would be the first to go if folders were counted as
    // logs.
    ASSERT_TRUE(QDir().mkdir(inFolder("folder.ylog")));
    setModified(inFolder("folder.ylog"), base - 1);
    // The fake writes to the local path even when it reports failure, so the final count also
    // requires that the partial download is gone.
    manager_.downloadSucceeds = false;
    setLoggingFileManager(&manager_);

    refreshLogConfiguration();

    const QStringList left = entriesOf(folder());
    EXPECT_FALSE(left.contains("tie_a.ylog"));
    EXPECT_TRUE(left.contains("tie_b.ylog"));
    for (const char* name :
         {"newer_1.ylog", "newer_9.ylog", "old.dmp", "old.txt", "old.ylog.bak", "OLD.YLOG", "folder.ylog"})
        EXPECT_TRUE(left.contains(name)) << name;
    // Nine newer files, six of the same time and the folder make 16 entries, and only tie_a.ylog
    // is removed.
    EXPECT_EQ(left.size(), 15);
}

TEST_F(Log_Files_Refresh_Test, NothingHappensWithoutAManager)
{
    for (int i = 0; i < 12; ++i)
        writeFile(inFolder(QString("f%1.ylog").arg(i)), "log\n");
    writeFile(configPath(), managerSection("configured"));
    reloadWithDevice("before");

    refreshLogConfiguration();

    // The 12 logs, the configuration and before.ylog from the reload are all still there, although
    // trimming would have cut the logs to ten.
    EXPECT_EQ(entriesOf(folder()).size(), 14);
    EXPECT_EQ(logName(), "before");
    EXPECT_THAT(manager_.downloadedNames, IsEmpty());
}

TEST_F(Log_Files_Refresh_Test, SuccessfulDownloadReplacesTheConfigurationAndIsLoaded)
{
    writeFile(configPath(), managerSection("old"));
    manager_.downloadText = QByteArray::fromStdString(managerSection("new"));
    setLoggingFileManager(&manager_);

    refreshLogConfiguration();

    EXPECT_THAT(manager_.downloadedNames, ElementsAre("PEMTOR.ini"));
    ASSERT_EQ(manager_.downloadPaths.size(), 1);
    // Only the folder of the download is fixed here, not its file name.
    EXPECT_EQ(QFileInfo(manager_.downloadPaths[0]).absolutePath(), folder());
    EXPECT_EQ(readFile(configPath()), managerSection("new"));
    EXPECT_EQ(logName(), "new");
    // Loading the new configuration opens new.ylog; no temporary download may remain beside it.
    EXPECT_THAT(entriesOf(folder()), UnorderedElementsAre("PEMTOR.ini", "new.ylog"));
}

TEST_F(Log_Files_Refresh_Test, FailedDownloadKeepsAndReloadsTheOldConfiguration)
{
    writeFile(configPath(), managerSection("old"));
    // This uses a configuration in another folder, so "old" can become the log name only through
    // the refresh.
    reloadWithDevice("before");
    manager_.downloadText = "half a file";
    manager_.downloadSucceeds = false;
    setLoggingFileManager(&manager_);

    refreshLogConfiguration();

    EXPECT_EQ(readFile(configPath()), managerSection("old"));
    EXPECT_EQ(logName(), "old");
    EXPECT_THAT(entriesOf(folder()), UnorderedElementsAre("PEMTOR.ini", "before.ylog", "old.ylog"));
}

// The names are listed in the order in which they have to be sent.
struct Upload_Case
{
    ELogAmount amount;
    QStringList expected;
};

class Log_Files_Upload_Test : public Log_Files_Refresh_Test
{
protected:
    // A session's files beside older ones, dumps and files never sent.
    void makeFiles(const QString& stamp)
    {
        const QString names[] = {"viewer_" + stamp + ".ylog",
                                 "viewer_" + stamp + "_old.ylog",
                                 "viewer_2020_01_01.000000.ylog",
                                 "crash_" + stamp + ".dmp",
                                 "B_core.dmp",
                                 "a_core.dmp",
                                 "other.ylog",
                                 "PEMTOR.ini",
                                 "notes_" + stamp + ".txt"};
        for (const QString& name : names)
            writeFile(inFolder(name), "data\n");
        // This folder and the link below carry matching names but are not regular files, so they
        // appear in no expected list.
        ASSERT_TRUE(QDir().mkdir(inFolder("folder_" + stamp + ".ylog")));
        ASSERT_EQ(
            ::symlink(QFile::encodeName(configPath()).constData(), QFile::encodeName(inFolder("link.dmp")).constData()),
            0);
        // Making the device sets the log name to "viewer"; the device itself is not needed
        // afterwards.
        delete createSplitterFileDebugDevice("viewer");
    }

    QStringList uploadedPathsOf(const QStringList& names) const
    {
        QStringList paths;
        for (const QString& name : names)
            paths.append(inFolder(name));
        return paths;
    }
};

TEST_F(Log_Files_Upload_Test, EachAmountSendsItsFilesInNameOrder)
{
    startLogSession();
    // The stamp is read after the session starts, so that the files made next belong to it.
    const QString stamp = logSessionStamp();
    makeFiles(stamp);
    ASSERT_EQ(logName(), "viewer");
    // Names are ordered without regard to case, which puts a_core before B_core. LA_ALL takes the
    // logs of the current name from any session, so other.ylog is left out, while LA_CURRENT takes
    // logs and dumps that carry the stamp. An amount outside the enumeration sends nothing.
    const Upload_Case cases[] = {
        {LA_NONE, {}},
        {ELogAmount(7), {}},
        {LA_DUMPS, {"a_core.dmp", "B_core.dmp", "crash_" + stamp + ".dmp"}},
        {LA_ALL, {"viewer_2020_01_01.000000.ylog", "viewer_" + stamp + ".ylog", "viewer_" + stamp + "_old.ylog"}},
        {LA_CURRENT, {"crash_" + stamp + ".dmp", "viewer_" + stamp + ".ylog", "viewer_" + stamp + "_old.ylog"}},
    };
    setLoggingFileManager(&manager_);
    for (const Upload_Case& c : cases)
    {
        // The fake appends to its lists, so they are emptied before each amount.
        manager_.uploadedNames.clear();
        manager_.uploadedPaths.clear();
        uploadLogFiles(c.amount);
        EXPECT_EQ(manager_.uploadedNames, c.expected) << int(c.amount);
        EXPECT_EQ(manager_.uploadedPaths, uploadedPathsOf(c.expected)) << int(c.amount);
    }
}

TEST_F(Log_Files_Upload_Test, NothingIsSentBeforeTheSessionOrWithoutAManager)
{
    // The stamp is empty before a session, and an empty text is contained in every name; a plain
    // search for it would send files here.
    makeFiles(QString());
    setLoggingFileManager(&manager_);
    uploadLogFiles(LA_CURRENT);
    EXPECT_THAT(manager_.uploadedNames, IsEmpty());

    setLoggingFileManager(nullptr);
    startLogSession();
    for (ELogAmount amount : {LA_CURRENT, LA_DUMPS, LA_ALL})
        uploadLogFiles(amount);
    EXPECT_THAT(manager_.uploadedNames, IsEmpty());
}

} // namespace
