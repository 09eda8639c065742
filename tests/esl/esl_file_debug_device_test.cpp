#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "esl/esl_file_debug_device.h"
#include "esl/esl_os_debug_device.h"

namespace {

class ESL_File_Debug_Device_Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/esl_file_device_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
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
