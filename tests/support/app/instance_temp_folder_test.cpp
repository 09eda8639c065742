// Each instance's own temporary folder: made locked, removed with what it
// holds, and a start removes the folders of instances that have ended, but
// never one whose instance still runs.
#include "support/app/instance_temp_folder.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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

// Sets the folder's modification time that long ago.
void ageFolder(const std::string& folder, std::chrono::seconds age)
{
    const timespec then{std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - age), 0};
    const timespec times[2] = {then, then};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW));
}

// A file in a folder of its own that cannot be removed until released: as a
// user, the folder's permissions are taken away; the superuser, whom they do
// not stop, gets the immutable attribute where the file system has one.
class StubbornFile
{
public:
    explicit StubbornFile(const std::string& folder) : folder_(folder), file_(folder + "/stuck")
    {
        fs::create_directory(folder_);
        std::ofstream(file_) << "cannot be removed\n";
        if (::geteuid() != 0)
        {
            held_ = ::chmod(folder_.c_str(), 0) == 0;
            return;
        }
        held_ = setImmutable(file_, true);
    }
    ~StubbornFile() { release(); }
    StubbornFile(const StubbornFile&) = delete;
    StubbornFile& operator=(const StubbornFile&) = delete;

    bool held() const { return held_; }

    void release()
    {
        if (!held_)
            return;
        held_ = false;
        if (::geteuid() != 0)
        {
            ::chmod(folder_.c_str(), 0700);
            return;
        }
        setImmutable(file_, false);
    }

private:
    static bool setImmutable(const std::string& file, bool immutable)
    {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (set)
        {
            flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return set;
    }

    std::string folder_;
    std::string file_;
    bool held_ = false;
};

// A leftover that cannot be emptied keeps its lock file, so the next start
// finds it and tries again; only a folder that went is counted.
TEST(InstanceTempFolder, ALeftoverThatCannotBeEmptiedKeepsItsLockAndIsTriedAgain)
{
    Temp_Folder parent("pemtor-instance-");
    const std::string ended = parent.path() + "/instance-ended";
    makeEndedInstance(ended);
    StubbornFile stuck(ended + "/locked-away");
    if (!stuck.held())
        GTEST_SKIP() << "no way here to make a file that cannot be removed: the superuser ignores permissions "
                        "and this file system has no immutable attribute";

    EXPECT_EQ(InstanceTempFolder::removeLeftovers(QString::fromStdString(parent.path())), 0);
    EXPECT_TRUE(fs::exists(ended + "/.lock"));
    EXPECT_FALSE(fs::exists(ended + "/recording.rrtp")) << "what could go went";

    stuck.release();
    EXPECT_EQ(InstanceTempFolder::removeLeftovers(QString::fromStdString(parent.path())), 1);
    EXPECT_FALSE(fs::exists(ended));
}

// A start that ended between making its folder and locking it leaves a
// folder with no lock: a leftover once it has stood unchanged long enough,
// never while a start may still be about to lock it.
TEST(InstanceTempFolder, AFolderWithoutALockGoesOnlyOnceItIsOld)
{
    const auto old = std::chrono::duration_cast<std::chrono::seconds>(InstanceTempFolder::unlockedFolderAge) +
                     std::chrono::minutes(1);
    enum class Lock
    {
        None,
        NewLockLeft, // the lock file as made, before its rename: its holder ended
        NewLockHeld, // ... and its holder is alive, though stopped long
        Held,        // a running instance's
    };
    struct Case
    {
        const char* name;
        Lock lock;
        bool aged;
        bool removed;
    };
    const Case cases[] = {
        {"no lock, old", Lock::None, true, true},
        {"no lock, just made", Lock::None, false, false},
        {"the new lock left behind, old", Lock::NewLockLeft, true, true},
        {"the new lock held, old", Lock::NewLockHeld, true, false},
        {"a running instance's, old", Lock::Held, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Temp_Folder parent("pemtor-instance-");
        const std::string folder = parent.path() + "/instance-case";
        fs::create_directory(folder);
        std::ofstream(folder + "/recording.rrtp") << "a capture\n";
        int held = -1;
        if (c.lock != Lock::None)
        {
            const std::string lock = folder + (c.lock == Lock::Held ? "/.lock" : "/.lock.new");
            held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(held, 0);
            if (c.lock != Lock::NewLockLeft)
                ASSERT_EQ(0, ::flock(held, LOCK_EX | LOCK_NB));
        }
        if (c.aged)
            ageFolder(folder, old);

        EXPECT_EQ(InstanceTempFolder::removeLeftovers(QString::fromStdString(parent.path())), c.removed ? 1 : 0);
        EXPECT_EQ(fs::exists(folder), !c.removed);
        if (!c.removed)
            EXPECT_TRUE(fs::exists(folder + "/recording.rrtp"));
        if (held >= 0)
            ::close(held);
    }
}

TEST(InstanceTempFolder, AParentThatCannotHoldItGivesTheReason)
{
    Temp_Folder parent("pemtor-instance-");
    InstanceTempFolder folder(QString::fromStdString(parent.path() + "/missing"));
    EXPECT_TRUE(folder.path().isEmpty());
    EXPECT_NE(folder.error().indexOf("No such file or directory"), -1) << folder.error().toStdString();
}

} // namespace
