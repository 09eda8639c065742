// Each instance's own temporary folder: made locked, removed with what it
// holds, and a start removes the folders of instances that have ended, but
// never one whose instance still runs.
#include "support/app/instance_temp_folder.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "common/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A folder as an ended instance left it: its lock file held by nobody.
void makeEndedInstance(const std::string& folder)
{
    fs::create_directory(folder);
    std::ofstream(folder + "/.lock");
    std::ofstream(folder + "/recording.rrtp") << "a capture\n";
}

TEST(InstanceTempFolder, IsMadeLockedAndRemovedWithWhatItHolds)
{
    Temp_Folder parent("pemtor-instance-");
    std::string path;
    {
        InstanceTempFolder folder(QString::fromStdString(parent.path()));
        ASSERT_FALSE(folder.path().isEmpty()) << folder.error().toStdString();
        path = folder.path().toStdString();
        EXPECT_EQ(fs::path(path).filename().string().rfind("instance-", 0), 0u);
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
        std::ofstream(path + "/transcript.chat") << "a transcript\n";
        EXPECT_EQ(InstanceTempFolder::removeLeftovers(QString::fromStdString(parent.path())), 0)
            << "a running instance's folder is no leftover";
        EXPECT_TRUE(fs::exists(path + "/transcript.chat"));
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(InstanceTempFolder, LeftoversGoButNotWhatIsNoEndedInstance)
{
    Temp_Folder parent("pemtor-instance-");
    const std::string root = parent.path();
    makeEndedInstance(root + "/instance-ended1");
    makeEndedInstance(root + "/instance-ended2");
    // Still being made: its lock is not in place yet.
    fs::create_directory(root + "/instance-new");
    // Not ours to judge: another program's file and folder, and a link.
    std::ofstream(root + "/other.txt") << "kept\n";
    makeEndedInstance(root + "/other-folder");
    Temp_Folder elsewhere("pemtor-instance-target-");
    makeEndedInstance(elsewhere.path() + "/instance-target");
    fs::create_directory_symlink(elsewhere.path() + "/instance-target", root + "/instance-link");

    EXPECT_EQ(InstanceTempFolder::removeLeftovers(QString::fromStdString(root)), 2);

    EXPECT_FALSE(fs::exists(root + "/instance-ended1"));
    EXPECT_FALSE(fs::exists(root + "/instance-ended2"));
    for (const char* kept : {"/instance-new", "/other.txt", "/other-folder/recording.rrtp", "/instance-link"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(root + kept))) << kept;
    EXPECT_TRUE(fs::exists(elsewhere.path() + "/instance-target/recording.rrtp"));
}

// The lock of another process's folder: an open of its own, as another
// instance has (locks of separate opens exclude each other).
TEST(InstanceTempFolder, AFolderWhoseLockIsHeldStays)
{
    Temp_Folder parent("pemtor-instance-");
    const std::string running = parent.path() + "/instance-running";
    makeEndedInstance(running);
    const int lock = ::open((running + "/.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(InstanceTempFolder::removeLeftovers(QString::fromStdString(parent.path())), 0);
    EXPECT_TRUE(fs::exists(running + "/recording.rrtp"));

    ::close(lock);
    EXPECT_EQ(InstanceTempFolder::removeLeftovers(QString::fromStdString(parent.path())), 1);
    EXPECT_FALSE(fs::exists(running));
}

TEST(InstanceTempFolder, AParentThatCannotHoldItGivesTheReason)
{
    Temp_Folder parent("pemtor-instance-");
    InstanceTempFolder folder(QString::fromStdString(parent.path() + "/missing"));
    EXPECT_TRUE(folder.path().isEmpty());
    EXPECT_NE(folder.error().indexOf("No such file or directory"), -1) << folder.error().toStdString();
}

} // namespace
