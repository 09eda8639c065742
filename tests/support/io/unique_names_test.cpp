/*
 * Checks the functions that create uniquely named files and folders, working in a real temporary
 * folder that the fixture makes afresh for each test. The functions are expected to create what
 * they name, not just to return a path, so the tests look at the disk after the call. They cover
 * the form of the names, the access mode, counting past taken names, threads competing for one
 * name and the fallback to the working folder.
 */
#include "support/io/unique_names.h"

#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include "common/temp_folder.h"
#include "support/io/file_tools.h"

namespace {

class UniqueNamesTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return root_ + "/" + name; }

    // Must stay ahead of root_, whose initialiser reads its path: members are built in the order
    // of declaration.
    Temp_Folder folder_{"pemtor-un-"};
    QString root_ = QString::fromStdString(folder_.path());
};

TEST_F(UniqueNamesTest, NewFileIsUuidAndSuffixAndExistsEmpty)
{
    const QString name = uniqueFileName(root_, ".wav");
    EXPECT_EQ(root_, fileDirPath(name));
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}\\.wav$").match(fileNameOf(name)).hasMatch()) << name.toStdString();
    EXPECT_TRUE(isFile(name));
    EXPECT_EQ(0, fileSize(name));

    const QString folder = uniqueFolderName(root_);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(fileNameOf(folder)).hasMatch());
    EXPECT_TRUE(dirExists(folder));
    EXPECT_TRUE(isDirEmpty(folder));
}

TEST_F(UniqueNamesTest, PrivateFilesAreMadeOwnerOnlyWhateverTheUmask)
{
    // A umask of 0 takes no permission bits away, so the owner-only mode found below can only come
    // from the creating call. The umask belongs to the whole process and is put back before an
    // assertion can leave the test.
    const mode_t oldUmask = ::umask(0);
    const QString name = uniquePrivateFileName(root_, ".rrtp");
    ::umask(oldUmask);
    ASSERT_TRUE(isFile(name)) << name.toStdString();
    EXPECT_EQ(root_, fileDirPath(name));
    struct stat info
    {};
    ASSERT_EQ(0, ::lstat(QFile::encodeName(name).constData(), &info));
    // The mask drops the file type but keeps the set-id and sticky bits, so the mode has to be
    // exactly 0600.
    EXPECT_EQ(mode_t(S_IRUSR | S_IWUSR), info.st_mode & 07777);

    // No file anywhere else, the working folder included.
    EXPECT_EQ(QString(), uniquePrivateFileName(QString(), ".rrtp"));
    EXPECT_EQ(QString(), uniquePrivateFileName(path("missing"), ".rrtp"));
}

TEST_F(UniqueNamesTest, TakenNamesAreCountedOn)
{
    const QString base = "0123456789abcdef0123456789abcdef";
    // The temporary QFile closes at the end of the statement and leaves an empty file holding the
    // name.
    ASSERT_TRUE(QFile(path(base + ".wav")).open(QIODevice::WriteOnly));
    // The number goes between base and suffix. This call has to create its file as well: with 1
    // taken here and 2 and 3 below, the next free number is 4.
    EXPECT_EQ(path(base + "1.wav"), makeUniqueFileNameFrom(base, root_, ".wav", true));

    // Folders and dangling links take names too.
    ASSERT_TRUE(makeDir(path(base + "2.wav")));
    ASSERT_TRUE(QFile::link(path("nowhere"), path(base + "3.wav")));
    EXPECT_EQ(path(base + "4.wav"), makeUniqueFileNameFrom(base, root_, ".wav", true));
    EXPECT_TRUE(isFile(path(base + "4.wav")));
    // Opening the link for writing would have created its target.
    EXPECT_FALSE(fileExists(path("nowhere")));
}

TEST_F(UniqueNamesTest, ThreadsNeverShareAName)
{
    constexpr int kThreads = 8;
    constexpr int kNamesEach = 12;
    // Sized before the threads start, and each thread appends to its own list, so no lock is
    // needed.
    std::vector<QStringList> names(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kNamesEach; ++i)
                names[t].append(makeUniqueFileNameFrom("same", root_, ".tmp", t % 2 == 0));
        });
    for (std::thread& thread : threads)
        thread.join();

    QSet<QString> distinct;
    for (const QStringList& list : names)
        for (const QString& name : list)
        {
            EXPECT_TRUE(fileExists(name));
            distinct.insert(name);
        }
    // A name handed out twice would leave fewer than 8 * 12 = 96 entries in the set.
    EXPECT_EQ(kThreads * kNamesEach, distinct.size());
}

TEST_F(UniqueNamesTest, EmptyFolderMeansTheWorkingFolder)
{
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root_));
    const QString name = uniqueFileName(QString(), ".txt");
    QDir::setCurrent(saved);
    // Canonical paths are compared because the temporary folder may itself be reached through a
    // link.
    EXPECT_EQ(QFileInfo(root_).canonicalFilePath(), QFileInfo(fileDirPath(name)).canonicalFilePath());
    EXPECT_TRUE(isFile(name));
}

TEST_F(UniqueNamesTest, FolderWritableMakesTheFolderAndLeavesNothing)
{
    EXPECT_TRUE(isFolderWritable(path("new/deeper")));
    EXPECT_TRUE(isDirEmpty(path("new/deeper")));

    ASSERT_TRUE(QFile(path("file")).open(QIODevice::WriteOnly));
    EXPECT_FALSE(isFolderWritable(path("file")));
}

} // namespace
