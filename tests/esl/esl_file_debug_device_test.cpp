#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/owned_child.h"
#include "common/wait_until.h"
#include "esl/esl_file_debug_device.h"
#include "esl/esl_os_debug_device.h"
#include "common/temp_folder.h"

namespace {

class ESL_File_Debug_Device_Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = temporary_root() + "/esl_file_device_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const char* name) const { return dir_ + "/" + name; }
    static std::string read(const std::string& file)
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string dir_;
};

TEST_F(ESL_File_Debug_Device_Test, NewLogFileIsPrivateAndGetsWholeLines)
{
    const std::string log = path("a.log");
    {
        ESL_File_Debug_Device device(log.c_str(), false);
        ASSERT_TRUE(device.valid());
        EXPECT_TRUE(device.is_enabled());
        const std::string long_text(2000, 'y');
        device.lock(1);
        device.printf("%d-%s\n", 42, long_text.c_str());
        device.flush_and_unlock();
        EXPECT_EQ(read(log), "42-" + long_text + "\n");
    }
    struct stat info;
    ASSERT_EQ(::stat(log.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ESL_File_Debug_Device_Test, AppendKeepsAndTruncateDropsOldText)
{
    const std::string log = path("b.log");
    std::ofstream(log) << "old\n";
    {
        ESL_File_Debug_Device device(log.c_str(), true);
        device.printf("new\n");
    }
    EXPECT_EQ(read(log), "old\nnew\n");
    {
        ESL_File_Debug_Device device(log.c_str(), false);
        device.printf("fresh\n");
    }
    EXPECT_EQ(read(log), "fresh\n");
}

// Two programs started in the same second under one log name. Each open of
// the file holds its own lock, so two devices of this test program stand for
// the two programs.
TEST_F(ESL_File_Debug_Device_Test, AFileAnotherDeviceHasOpenIsAppendedToNotEmptied)
{
    const auto write = [](ESL_File_Debug_Device& device, const char* line) {
        device.lock(1);
        device.printf("%s\n", line);
        device.flush_and_unlock();
    };
    const std::string log = path("c.log");
    ESL_File_Debug_Device first(log.c_str(), false);
    write(first, "one");
    {
        ESL_File_Debug_Device second(log.c_str(), false);
        write(second, "two");
        write(first, "three");
    }
    write(first, "four");
    EXPECT_EQ(read(log), "one\ntwo\nthree\nfour\n");

    // Left by programs that have ended, it is emptied again.
    first.close();
    ESL_File_Debug_Device fresh(log.c_str(), false);
    write(fresh, "fresh");
    EXPECT_EQ(read(log), "fresh\n");
}

// Whether this process has the file open through some descriptor.
bool file_open_here(const std::string& file)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == file)
            return true;
    }
    return false;
}

// Whether the thread sits in a wait of the kernel (state S).
bool thread_sleeps(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name_end = line.rfind(')');
    return name_end != std::string::npos && line.compare(name_end, 3, ") S") == 0;
}

// Another program holds the file alone for a moment (as a device does while
// it empties the file) exactly when a device opens it. The device must still
// get its shared lock, or a later start empties the file under it.
TEST_F(ESL_File_Debug_Device_Test, ADeviceOpenedWhileAnotherHoldsTheFileAloneKeepsItFromBeingEmptied)
{
    const std::string log = path("e.log");
    for (const bool append : {false, true})
    {
        SCOPED_TRACE(append ? "appending" : "from empty");
        std::filesystem::remove(log);
        int held[2];
        int release[2];
        ASSERT_EQ(::pipe2(held, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
        Owned_Child child(::fork());
        ASSERT_GE(child.pid(), 0);
        if (child.pid() == 0)
        {
            // Only async-signal-safe calls after fork.
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            char byte = 0;
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(held[1], &byte, 1) != 1)
                ::_exit(1);
            // Held until the parent writes or ends: the write end is the
            // parent's alone.
            ::close(release[1]);
            (void)::read(release[0], &byte, 1);
            ::_exit(0);
        }
        ::close(held[1]);
        ::close(release[0]);
        char byte = 0;
        ASSERT_EQ(::read(held[0], &byte, 1), 1) << "the child took no lock";
        ::close(held[0]);

        std::atomic<pid_t> opener_id{0};
        std::atomic<bool> opened{false};
        std::unique_ptr<ESL_File_Debug_Device> device;
        std::thread opener([&] {
            opener_id = ::gettid();
            device = std::make_unique<ESL_File_Debug_Device>(log.c_str(), append);
            opened = true;
        });
        // Released once the device has opened the file and either waits or is done.
        EXPECT_TRUE(
            waitUntil([&] { return opened || (opener_id != 0 && file_open_here(log) && thread_sleeps(opener_id)); }));
        ASSERT_EQ(::write(release[1], &byte, 1), 1);
        ::close(release[1]);
        opener.join();
        int status = 0;
        ASSERT_TRUE(child.wait(status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        ASSERT_TRUE(device->valid());
        device->lock(1);
        device->printf("one\ntwo\n");
        device->flush_and_unlock();
        {
            ESL_File_Debug_Device later(log.c_str(), false);
            later.lock(1);
            later.printf("three\n");
            later.flush_and_unlock();
        }
        EXPECT_EQ(read(log), "one\ntwo\nthree\n");
    }
}

TEST_F(ESL_File_Debug_Device_Test, UnopenablePathGivesADeviceThatIsNotValid)
{
    const std::string log = path("missing/c.log");
    ESL_File_Debug_Device device(log.c_str(), false);
    EXPECT_FALSE(device.valid());
    EXPECT_FALSE(device.is_enabled());
    device.printf("nothing\n");
    EXPECT_TRUE(device.close());
}

TEST_F(ESL_File_Debug_Device_Test, SetEnabledSwitchesTheDevice)
{
    ESL_File_Debug_Device device(path("d.log").c_str(), false);
    device.set_enabled(false);
    EXPECT_FALSE(device.is_enabled());
    device.set_enabled(true);
    EXPECT_TRUE(device.is_enabled());
}

TEST_F(ESL_File_Debug_Device_Test, ClosingABorrowedStreamLeavesItOpen)
{
    {
        ESL_File_Debug_Device device(stdout);
        EXPECT_TRUE(device.valid());
        EXPECT_TRUE(device.close());
        EXPECT_FALSE(device.valid());
    }
    {
        ESL_OS_Debug_Device device;
        EXPECT_TRUE(device.valid());
    }
    EXPECT_NE(::fcntl(STDOUT_FILENO, F_GETFD), -1);
    EXPECT_NE(::fcntl(STDERR_FILENO, F_GETFD), -1);
    EXPECT_EQ(std::fflush(stdout), 0);
}

} // namespace
