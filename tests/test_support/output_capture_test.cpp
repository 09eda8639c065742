// GoogleTest's capture of a test's output goes through a file: a test
// program killed while it captures leaves that file nowhere but in a folder
// of its own, which its guard removes, and so nothing in /tmp.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/owned_child.h"
#include "common/temp_folder.h"
#include "common/wait_until.h"
#include "stand_in_process.h"

extern char** environ;

namespace {

// Set in the helper's program alone.
const char* const helper_variable = "PEMTOR_CAPTURING_HELPER";

// Run by the test below in a program of its own: it captures its standard
// error, tells where its folders are and where the capture and GoogleTest's
// other files go, and waits for its input to end, which only the test's end
// brings (should the kill not come first).
TEST(OutputCaptureTest, HelperCapturesUntilKilled)
{
    if (!std::getenv(helper_variable))
        GTEST_SKIP() << "the helper of OutputCaptureTest.AProgramKilledWhileItCapturesLeavesNothing";
    testing::internal::CaptureStderr();
    char capture[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/fd/2", capture, sizeof capture - 1);
    const auto variable = [](const char* name) {
        const char* const value = std::getenv(name);
        return std::string(value ? value : "");
    };
    const std::string told = "folder=" + variable("TMPDIR") + "\nshort=" + variable("PEMTOR_TEST_SHORT_FOLDER") +
                             "\ncapture=" + (length > 0 ? capture : "") + "\ntemporary=" + testing::TempDir() + "\n";
    EXPECT_EQ(ssize_t(told.size()), ::write(STDOUT_FILENO, told.data(), told.size()));
    char ignored;
    while (::read(STDIN_FILENO, &ignored, 1) < 0 && errno == EINTR)
    {}
    testing::internal::GetCapturedStderr();
}

bool within(const std::string& path, const std::string& folder)
{
    return !folder.empty() && path.rfind(folder + "/", 0) == 0;
}

TEST(OutputCaptureTest, AProgramKilledWhileItCapturesLeavesNothing)
{
    // A TMPDIR of its own, in which the helper makes its folder: its folders
    // and its guard are the helper's, not this program's.
    Temp_Folder temporary("pemtor-capture-");
    ASSERT_FALSE(temporary.path().empty());
    int input[2];
    int output[2];
    ASSERT_EQ(0, ::pipe2(input, O_CLOEXEC));
    ASSERT_EQ(0, ::pipe2(output, O_CLOEXEC));
    std::vector<std::string> argv{"/proc/self/exe", "--gtest_filter=OutputCaptureTest.HelperCapturesUntilKilled"};
    std::vector<std::string> environment{"TMPDIR=" + temporary.path(), std::string(helper_variable) + "=1"};
    for (char** entry = environ; *entry; ++entry)
    {
        const std::string text = *entry;
        bool own = false;
        for (const char* name : {"TMPDIR=", "TEST_TMPDIR=", "PEMTOR_TEST_FOLDER=", "PEMTOR_TEST_SHORT_FOLDER="})
            own = own || text.rfind(name, 0) == 0;
        if (!own)
            environment.push_back(text);
    }
    std::vector<char*> args = exec_list(argv);
    std::vector<char*> envp = exec_list(environment);
    Owned_Child helper(::fork());
    if (helper.pid() == 0)
    {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    struct Close
    {
        int fds[2];
        ~Close()
        {
            for (const int fd : fds)
                ::close(fd);
        }
    } close_ends{{input[1], output[0]}};
    ASSERT_GT(helper.pid(), 0);

    std::string said;
    bool closed = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            pollfd entry{output[0], POLLIN, 0};
            if (::poll(&entry, 1, 100) > 0)
            {
                char buffer[4096];
                const ssize_t got = ::read(output[0], buffer, sizeof buffer);
                if (got > 0)
                    said.append(buffer, size_t(got));
                else if (got == 0 || errno != EINTR)
                    closed = true;
            }
            const size_t capture = said.find("\ncapture=");
            return closed || (capture != std::string::npos && said.find('\n', capture + 1) != std::string::npos);
        },
        kHangBound * 2, std::chrono::milliseconds(0)))
        << "the helper told nothing: " << said;
    std::map<std::string, std::string> told;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
    {
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            told[line.substr(0, equals)] = line.substr(equals + 1);
    }
    const std::string folder = told["folder"];
    const std::string short_folder = told["short"];
    const std::string capture = told["capture"];
    ASSERT_FALSE(capture.empty()) << said;
    ASSERT_TRUE(within(folder, temporary.path())) << "not a folder of its own: " << folder;
    EXPECT_TRUE(within(capture, folder) || within(capture, short_folder))
        << capture << " is in neither " << folder << " nor " << short_folder;
    EXPECT_TRUE(std::filesystem::exists(capture)) << capture;
    // GoogleTest's other files, which it names by TempDir(), go in the folder too.
    EXPECT_EQ(folder + "/", told["temporary"]);

    helper.kill();
    // Bounds beyond the guard's own (30 s before it kills what stays).
    std::error_code ignored;
    EXPECT_TRUE(waitUntil(
        [&] {
            return !std::filesystem::exists(folder, ignored) &&
                   (short_folder.empty() || !std::filesystem::exists(short_folder, ignored));
        },
        std::chrono::seconds(120), std::chrono::milliseconds(50)))
        << "its folders stay";
    EXPECT_FALSE(std::filesystem::exists(capture, ignored)) << "left: " << capture;
    // Not this program's to leave either.
    if (!within(capture, folder) && !within(capture, short_folder))
        std::filesystem::remove(capture, ignored);
}

} // namespace
