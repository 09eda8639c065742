// This program's guard and kill tests, run again with every read of another
// process's /proc/PID/stat or status failing (ESRCH), as it does when that
// process ends between the open and the read: they pass, their output ends
// with them, and no fork of theirs stays.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/owned_child.h"
#include "common/wait_until.h"
#include "stand_in_process.h"

extern char** environ;

namespace {

TEST(ProcReadsFailTest, TheGuardAndKillTestsPassAndLeaveNothingRunning)
{
    int output[2];
    ASSERT_EQ(0, ::pipe2(output, O_CLOEXEC));
    std::vector<std::string> argv{
        "/proc/self/exe", "--gtest_filter=ExitGuardTest.*:KillDuringStartTest.*:-KillDuringStartTest.APrivateMariaDB*:"
                          "KillDuringStartTest.TheDatabaseScript*"};
    std::vector<std::string> environment{std::string("LD_PRELOAD=") + PEMTOR_PROC_READS_FAIL};
    for (char** entry = environ; *entry; ++entry)
    {
        if (std::string(*entry).rfind("LD_PRELOAD=", 0) != 0)
            environment.push_back(*entry);
    }
    std::vector<char*> args = exec_list(argv);
    std::vector<char*> envp = exec_list(environment);
    Owned_Child program(::fork());
    ASSERT_GE(program.pid(), 0);
    if (program.pid() == 0)
    {
        // A group of its own: what it forks stays in it, where this test
        // finds (and in the end kills) it.
        ::setpgid(0, 0);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::setpgid(program.pid(), program.pid());
    const pid_t group = program.pid();
    struct Kill_Group
    {
        pid_t group;
        ~Kill_Group() { ::kill(-group, SIGKILL); }
    } kill_group{group};
    ::close(output[1]);

    // Its output until it ends, then until the output ends: bounded, as a
    // fork left holding it would hold it for ever.
    std::string said;
    int status = -1;
    bool ended = false;
    bool closed = false;
    const auto read_some = [&] {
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
    };
    const auto wait_for_end = [&] {
        read_some();
        ended = ended || program.wait(status, WNOHANG);
        return ended;
    };
    EXPECT_TRUE(waitUntil(wait_for_end, kHangBound * 10, std::chrono::milliseconds(0))) << "it did not end";
    // Far beyond what its guards take, the program's end being theirs.
    EXPECT_TRUE(waitUntil(
        [&] {
            read_some();
            return closed;
        },
        kHangBound * 2, std::chrono::milliseconds(0)))
        << "its output stays open after its end";
    ::close(output[0]);
    EXPECT_TRUE(waitUntil([&] { return ::kill(-group, 0) != 0; }, kHangBound * 2)) << "a fork of it still runs";
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
}

} // namespace
