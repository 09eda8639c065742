/*
 * Checks the file helpers on real files in a temporary folder, and copyDevice on devices in
 * memory. For copyDevice a QBuffer is the source and LimitedSink the destination, which records
 * its writes and can cut them short or fail, so the tests see the chunk sizes as well as the
 * reported count. The folder tests share a fixture that gives each of them a root of its own. The
 * last test compares paths it never creates.
 */
#include "support/io/file_tools.h"

#include <algorithm>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "common/file_contents.h"
#include "common/temp_folder.h"

namespace {

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

QByteArray patternBytes(int size)
{
    QByteArray bytes(size, '\0');
    // The values repeat only after 256 bytes, as 7 and 256 share no factor. A shift by a multiple
    // of 256, such as one 1024-byte chunk, therefore shows only in the length.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7);
    return bytes;
}

// A sink that takes at most perWrite bytes a call, and fails (-1) or takes
// nothing (0) once it holds failAfter bytes.
class LimitedSink : public QIODevice
{
public:
    LimitedSink(qint64 perWrite, qint64 failAfter, qint64 failResult)
        : perWrite_(perWrite), failAfter_(failAfter), failResult_(failResult)
    {
        // QIODevice::write refuses a device that is not open, so writeData would never be reached
        // without this.
        open(QIODevice::WriteOnly);
    }

    QByteArray data;
    // The size taken by each successful call, in order; a failing call adds nothing.
    std::vector<qint64> writes;

protected:
    // Pure virtual in QIODevice, so it has to be defined, though the sink has nothing to read.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* bytes, qint64 size) override
    {
        // Tested before any bytes are taken, so the write that crosses failAfter_ is still taken
        // whole and the sink can end up holding more than that.
        if (failAfter_ >= 0 && data.size() >= failAfter_)
            return failResult_;
        const qint64 taken = std::min(size, perWrite_);
        data.append(bytes, taken);
        writes.push_back(taken);
        return taken;
    }

private:
    qint64 perWrite_;
    qint64 failAfter_;
    qint64 failResult_;
};

// Any negative value would do, since writeData looks at the limit only when it is 0 or more.
constexpr qint64 kNoFailure = -1;

TEST(FileToolsTest, RemoveFileReportsWhetherItRemoved)
{
    Temp_Folder folder("pemtor-ft-");
    const QString path = q(folder.path()) + "/x.txt";
    ASSERT_TRUE(writeFile(path, "x"));
    EXPECT_TRUE(removeFile(path));
    EXPECT_FALSE(fileExists(path));
    EXPECT_FALSE(removeFile(path));
    EXPECT_FALSE(removeFile(QString()));
}

TEST(CopyDeviceTest, LimitCopiesWholeChunksThenTheRest)
{
    QByteArray source = patternBytes(10000);
    QBuffer from(&source);
    from.open(QIODevice::ReadOnly);
    // Takes up to 1 MiB a call, far more than is copied, so the recorded sizes are the ones
    // copyDevice asked for.
    LimitedSink to(1 << 20, kNoFailure, 0);
    // Starts at a value no copy can give, so a count left unset would show.
    qint64 count = -1;
    EXPECT_TRUE(copyDevice(&from, &to, 3000, &count));
    EXPECT_EQ(3000, count);
    // Two chunks of 1024 make 2048, and 3000 - 2048 = 952 is left for the last write.
    EXPECT_EQ((std::vector<qint64>{1024, 1024, 952}), to.writes);
    EXPECT_EQ(source.left(3000), to.data);
}

TEST(CopyDeviceTest, ShortWritesAreRepeated)
{
    QByteArray source = patternBytes(10000);
    QBuffer from(&source);
    from.open(QIODevice::ReadOnly);
    LimitedSink to(100, kNoFailure, 0);
    qint64 count = 0;
    // A limit of 0 means no limit: all 10000 bytes have to arrive.
    EXPECT_TRUE(copyDevice(&from, &to, 0, &count));
    EXPECT_EQ(10000, count);
    EXPECT_EQ(source, to.data);
}

TEST(CopyDeviceTest, FailedOrEmptyWriteEndsWithTheCountWritten)
{
    // A write that takes 0 bytes must end the copy just as an error does; repeating it as a short
    // write would never finish.
    for (const qint64 failResult : {qint64(-1), qint64(0)})
    {
        SCOPED_TRACE(failResult);
        QByteArray source = patternBytes(10000);
        QBuffer from(&source);
        from.open(QIODevice::ReadOnly);
        LimitedSink to(300, 1500, failResult);
        qint64 count = 0;
        EXPECT_FALSE(copyDevice(&from, &to, 0, &count));
        EXPECT_EQ(to.data.size(), count);
        // The count may pass 1500. With chunks of 1024 bytes the sink takes 300, 300, 300 and 124,
        // then 300 and 300, which makes 1624 before the next call fails.
        EXPECT_GE(count, 1500);
        EXPECT_EQ(source.left(count), to.data);
    }
}

class FileToolsFolderTest : public ::testing::Test
{
protected:
    QString path(const char* relative) const { return root_ + "/" + relative; }

    // Must stay declared before root_, which is initialised from its path.
    Temp_Folder folder_{"pemtor-ft-"};
    QString root_ = q(folder_.path());
};

TEST_F(FileToolsFolderTest, CopyFileOntoItselfFailsAndKeepsTheFile)
{
    const QString file = path("a.bin");
    ASSERT_TRUE(writeFile(file, patternBytes(5000)));
    ASSERT_TRUE(QFile::link(file, path("link.bin")));
    EXPECT_FALSE(copyFile(file, file));
    // The link leads to the same file under another name, so comparing the two texts is not
    // enough. Opening it as a destination and truncating it would empty the source before it was
    // read.
    EXPECT_FALSE(copyFile(file, path("link.bin")));
    EXPECT_EQ(patternBytes(5000), readFile(file));
}

TEST_F(FileToolsFolderTest, CopyAndMoveFiles)
{
    ASSERT_TRUE(writeFile(path("a"), patternBytes(3000)));
    ASSERT_TRUE(writeFile(path("b"), "older and longer than nothing"));
    EXPECT_TRUE(copyFile(path("a"), path("b")));
    EXPECT_EQ(patternBytes(3000), readFile(path("b")));

    // A missing source leaves the destination alone.
    EXPECT_FALSE(copyFile(path("missing"), path("b")));
    EXPECT_EQ(patternBytes(3000), readFile(path("b")));

    ASSERT_TRUE(writeFile(path("c"), "new"));
    EXPECT_TRUE(moveFile(path("c"), path("b")));
    EXPECT_FALSE(fileExists(path("c")));
    EXPECT_EQ("new", readFile(path("b")));
    // The first move took c away, so this is a move from a missing source.
    EXPECT_FALSE(moveFile(path("c"), path("d")));
}

TEST_F(FileToolsFolderTest, RenamePathReplacesAnExistingFile)
{
    ASSERT_TRUE(writeFile(path("from"), "from"));
    ASSERT_TRUE(writeFile(path("to"), "to"));
    // QFile::rename refuses a target that exists, so replacing it is something renamePath has to
    // provide itself.
    EXPECT_TRUE(renamePath(path("from"), path("to")));
    EXPECT_EQ("from", readFile(path("to")));
    EXPECT_FALSE(renamePath(path("from"), path("to")));
}

TEST_F(FileToolsFolderTest, EnsureDirPathMakesEveryMissingParent)
{
    EXPECT_TRUE(ensureDirPath(path("a/b/c")));
    EXPECT_TRUE(dirExists(path("a/b/c")));
    // A folder that is already there counts as success, unlike with makeDir below, which fails on
    // an existing folder and on a missing parent.
    EXPECT_TRUE(ensureDirPath(path("a/b")));
    EXPECT_FALSE(ensureDirPath(QString()));

    ASSERT_TRUE(writeFile(path("file"), "in the way"));
    EXPECT_FALSE(ensureDirPath(path("file")));
    EXPECT_FALSE(ensureDirPath(path("file/below")));

    EXPECT_FALSE(makeDir(path("a")));
    EXPECT_FALSE(makeDir(path("x/y")));
    EXPECT_TRUE(makeDir(path("x")));
}

TEST_F(FileToolsFolderTest, ListingsSeparateFilesAndFolders)
{
    ASSERT_TRUE(makeDir(path("list")));
    EXPECT_TRUE(isDirEmpty(path("list")));
    for (const char* name : {"list/b.txt", "list/.hidden", "list/A.txt"})
        ASSERT_TRUE(writeFile(path(name), "x"));
    for (const char* name : {"list/sub", "list/.dotdir"})
        ASSERT_TRUE(makeDir(path(name)));
    ASSERT_TRUE(QFile::link(path("list/b.txt"), path("list/linkfile")));
    ASSERT_TRUE(QFile::link(path("list/sub"), path("list/linkdir")));

    // A link to a file is listed as a file, but a link to a folder is in neither list. Names with
    // a leading dot are included in both.
    EXPECT_EQ((QStringList{".hidden", "A.txt", "b.txt", "linkfile"}), listFiles(path("list")));
    EXPECT_EQ((QStringList{".dotdir", "sub"}), listSubfolders(path("list")));
    EXPECT_FALSE(isDirEmpty(path("list")));
    EXPECT_TRUE(isDirEmpty(path("list/sub")));
    EXPECT_TRUE(listFiles(path("missing")).isEmpty());
    EXPECT_TRUE(listSubfolders(path("missing")).isEmpty());
    // A missing folder counts as empty, so true does not prove that the folder exists.
    EXPECT_TRUE(isDirEmpty(path("missing")));
}

TEST_F(FileToolsFolderTest, SingleQuestions)
{
    ASSERT_TRUE(writeFile(path("call.tar.gz"), patternBytes(1234)));
    EXPECT_TRUE(isFile(path("call.tar.gz")));
    EXPECT_FALSE(isFile(root_));
    // A folder counts as existing here; isFile is the call that tells the two apart.
    EXPECT_TRUE(fileExists(root_));
    EXPECT_EQ(1234, fileSize(path("call.tar.gz")));
    // A missing file gives 0 as well, so the size alone cannot tell it from an empty file.
    EXPECT_EQ(0, fileSize(path("missing")));
    // Just the part after the last dot, not tar.gz.
    EXPECT_EQ("gz", fileSuffix(path("call.tar.gz")));
    EXPECT_EQ("call.tar.gz", fileNameOf(path("call.tar.gz")));
    EXPECT_EQ(root_, fileDirPath(path("call.tar.gz")));
    EXPECT_EQ(path("call.tar.gz"), absolutePathInDir(root_, "call.tar.gz"));
    EXPECT_EQ(QDir::currentPath() + "/rel", absolutePathOf("rel"));
}

struct PathCase
{
    const char* path;
    const char* folder;
    bool inside;
    bool same;
};

TEST(PathCompareTest, InsideAndSameCountLetterCase)
{
    // A folder is not inside itself, so no case sets both flags. Dot parts are resolved first:
    // /a/../b becomes /b, which is outside /a. /ab shares its first letters with /a but has no
    // separator after them, and the root / already ends in its own separator.
    const PathCase cases[] = {
        {"/a/b", "/a", true, false},     {"/a/b/c", "/a/", true, false},       {"/a", "/a", false, true},
        {"/a/", "/a", false, true},      {"/A/b", "/a", false, false},         {"/ab", "/a", false, false},
        {"/a/../b", "/a", false, false}, {"/a/./x/../b", "/a/b", false, true}, {"/x", "/", true, false},
    };
    for (const PathCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
        EXPECT_EQ(c.inside, isPathInside(c.path, c.folder));
        EXPECT_EQ(c.same, isSamePath(c.path, c.folder));
    }
}

} // namespace
