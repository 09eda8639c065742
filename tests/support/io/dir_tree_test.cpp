/*
 * Runs the copy, move and remove operations on a real folder tree and checks both the result and
 * what had to stay as it was. SetUp builds the same tree for each test in a temporary folder.
 * expectTreeAt then checks that tree wherever it should be by now, and expectOutsideUntouched
 * shows whether an operation went through a link and changed its target.
 */
#include "support/io/dir_tree.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "common/file_contents.h"
#include "common/temp_folder.h"
#include "support/io/file_tools.h"

namespace {

// src holds plain and dot files, nested folders, and links to a folder and a
// file outside it, which no operation on src may change.
class DirTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* folder : {"src", "src/sub", "src/sub/.deep", "src/empty", "outside"})
            ASSERT_TRUE(makeDir(path(folder)));
        for (const char* file : {"src/a.txt", "src/.dot", "src/sub/b.txt", "src/sub/.deep/c", "outside/keep.txt"})
            ASSERT_TRUE(writeFile(path(file), file));
        ASSERT_TRUE(QFile::link(path("outside"), path("src/link_dir")));
        ASSERT_TRUE(QFile::link(path("outside/keep.txt"), path("src/sub/link_file")));
    }

    QString path(const QString& relative) const { return root_ + "/" + relative; }

    void expectTreeAt(const QString& top) const
    {
        // Each file was written with its path under src as its contents, so the src/ prefix stays
        // in the expected bytes after a copy or move: dst/a.txt must hold "src/a.txt".
        for (const char* file : {"a.txt", ".dot", "sub/b.txt", "sub/.deep/c"})
            EXPECT_EQ(QByteArray("src/") + file, readFile(path(top + "/" + file))) << file;
        EXPECT_TRUE(dirExists(path(top + "/empty")));
        // The links must still name the original outside folder and file, not copies of them.
        EXPECT_EQ(path("outside"), QFileInfo(path(top + "/link_dir")).symLinkTarget());
        EXPECT_EQ(path("outside/keep.txt"), QFileInfo(path(top + "/sub/link_file")).symLinkTarget());
    }

    void expectOutsideUntouched() const
    {
        EXPECT_EQ(QStringList{"keep.txt"}, QDir(path("outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot));
        EXPECT_EQ("outside/keep.txt", readFile(path("outside/keep.txt")));
    }

    // Must stay declared before root_, which is initialised from its path.
    Temp_Folder folder_{"pemtor-dt-"};
    QString root_ = QString::fromStdString(folder_.path());
};

TEST_F(DirTreeTest, CopyKeepsLinksAsLinks)
{
    EXPECT_TRUE(copyDir(path("src"), path("dst")));
    expectTreeAt("dst");
    expectTreeAt("src");
    expectOutsideUntouched();
}

TEST_F(DirTreeTest, CopyOntoExistingDestination)
{
    ASSERT_TRUE(makeDir(path("dst")));
    ASSERT_TRUE(writeFile(path("dst/old"), "old"));
    // The plain walk refuses a destination that exists, while copyDir below replaces it: the file
    // old is gone afterwards, not merged with the new tree.
    EXPECT_FALSE(processDirTree(DirTreeMode::Copy, path("src"), path("dst")));
    EXPECT_EQ(QStringList{"old"}, listFiles(path("dst")));

    EXPECT_TRUE(copyDir(path("src"), path("dst")));
    EXPECT_FALSE(fileExists(path("dst/old")));
    expectTreeAt("dst");
}

TEST_F(DirTreeTest, MoveWalkMovesLinksAndRemovesTheSource)
{
    EXPECT_TRUE(processDirTree(DirTreeMode::Move, path("src"), path("dst")));
    EXPECT_FALSE(fileExists(path("src")));
    expectTreeAt("dst");
    expectOutsideUntouched();

    // A plain file at the destination is replaced by moveDir too.
    ASSERT_TRUE(writeFile(path("file"), "in the way"));
    EXPECT_TRUE(moveDir(path("dst"), path("file")));
    EXPECT_FALSE(fileExists(path("dst")));
    expectTreeAt("file");
}

TEST_F(DirTreeTest, RemoveDeletesLinksNotTheirTargets)
{
    // A fifo is neither a regular file, a folder nor a link, so this checks that removal covers
    // other kinds of entry as well.
    ASSERT_EQ(0, ::mkfifo(QFile::encodeName(path("src/sub/fifo")).constData(), S_IRUSR | S_IWUSR));
    EXPECT_TRUE(removeDirTree(path("src")));
    EXPECT_FALSE(fileExists(path("src")));
    expectOutsideUntouched();
    EXPECT_FALSE(removeDirTree(path("src")));
}

TEST_F(DirTreeTest, SpecialFilesAreNotCopied)
{
    ASSERT_EQ(0, ::mkfifo(QFile::encodeName(path("src/fifo")).constData(), S_IRUSR | S_IWUSR));
    // The fifo makes the result false, yet a.txt is still copied, so a failed copy can leave a
    // partial destination behind.
    EXPECT_FALSE(copyDir(path("src"), path("dst")));
    EXPECT_FALSE(fileExists(path("dst/fifo")));
    EXPECT_EQ("src/a.txt", readFile(path("dst/a.txt")));
}

TEST_F(DirTreeTest, OverlappingTreesAndLinkedSourcesAreRefused)
{
    // A destination below the source would become part of the tree being walked.
    EXPECT_FALSE(copyDir(path("src"), path("src/inner")));
    EXPECT_FALSE(processDirTree(DirTreeMode::Copy, path("src"), path("src/sub/inner")));
    EXPECT_FALSE(moveDir(path("src"), path("src")));
    EXPECT_FALSE(moveDir(path("src"), path("src/sub")));
    // The destination holds the source: removing it first would lose both.
    EXPECT_FALSE(copyDir(path("src/sub"), path("src")));
    EXPECT_FALSE(moveDir(path("src/sub"), root_));
    // Through a link into the source.
    ASSERT_TRUE(QFile::link(path("src"), path("src_link")));
    // The text src_link/inner does not begin with src/, so the overlap shows only once the link is
    // resolved.
    EXPECT_FALSE(copyDir(path("src"), path("src_link/inner")));
    // A link given as the tree is not followed.
    EXPECT_FALSE(removeDirTree(path("src/link_dir")));
    EXPECT_FALSE(moveDir(path("src/link_dir"), path("moved")));
    // A missing source never costs the destination.
    ASSERT_TRUE(makeDir(path("dst")));
    EXPECT_FALSE(moveDir(path("missing"), path("dst")));
    EXPECT_TRUE(dirExists(path("dst")));

    // Checked once for all the refusals above: a refused call that had changed either tree would
    // show here.
    expectTreeAt("src");
    expectOutsideUntouched();
}

} // namespace
