// The guard that takes a test's servers with it: its command runs once the
// object ends, and once the program that made it is killed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "common/exit_guard.h"
#include "common/temp_folder.h"
#include "common/wait_until.h"

namespace {

// Appends its arguments after the first, one a line, to the file the first
// names.
const char* const append_lines = "f=$1; shift; printf '%s\\n' \"$@\" >> \"$f\"";

std::string contents(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(ExitGuardTest, TheCommandRunsOnceTheObjectEnds)
{
    Temp_Folder folder("pemtor-guard-");
    ASSERT_FALSE(folder.path().empty());
    const std::string log = folder.path() + "/log";
    const std::string line = "a line with 'quotes', \"$HOME\" and ; rm";
    {
        Exit_Guard guard;
        guard.start(append_lines, {log});
        guard.add_argument(line);
        EXPECT_EQ("", contents(log)) << "it ran while the object lived";
    }
    EXPECT_EQ(line + "\n", contents(log));
}

TEST(ExitGuardTest, TheCommandRunsOnceTheProgramThatMadeItIsKilled)
{
    Temp_Folder folder("pemtor-guard-");
    ASSERT_FALSE(folder.path().empty());
    const std::string log = folder.path() + "/log";
    int started[2];
    ASSERT_EQ(0, ::pipe(started));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        Exit_Guard guard;
        guard.start(append_lines, {log, "killed"});
        guard.add_argument("and told");
        const char byte = 1;
        (void)!::write(started[1], &byte, 1);
        for (;;)
            ::pause();
    }
    ::close(started[1]);
    char byte = 0;
    const ssize_t read = ::read(started[0], &byte, 1);
    ::close(started[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_EQ(1, read) << "the child did not start its guard";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(waitUntil([&] { return contents(log) == "killed\nand told\n"; })) << "the log holds: " << contents(log);
}

// Whether the process runs, a zombie (ended, not yet reaped) not counted.
bool runs(const std::string& pid)
{
    const std::string status = contents("/proc/" + pid + "/status");
    const size_t state = status.find("State:");
    return state != std::string::npos && status.find('Z', state) != status.find_first_not_of(" \t", state + 6);
}

// A program still running when the program that started it is killed ends
// with it; one that has ended gives its output and status.
TEST(ExitGuardTest, AProgramItRunsEndsOnceTheProgramThatMadeItIsKilled)
{
    Temp_Folder folder("pemtor-guard-");
    ASSERT_FALSE(folder.path().empty());
    const std::string log = folder.path() + "/log";
    const std::string pid_file = folder.path() + "/pid";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        Exit_Guard guard;
        guard.start(append_lines, {log, "ran"});
        const Exit_Guard::Outcome done = guard.run({"/bin/sh", "-c", "echo finished; exit 3"});
        if (!WIFEXITED(done.status) || WEXITSTATUS(done.status) != 3 || done.output != "finished\n")
            ::_exit(1);
        guard.run({"/bin/sh", "-c", "echo $$ > \"$0\"; exec sleep 1000", pid_file});
        ::_exit(2);
    }
    EXPECT_TRUE(waitUntil([&] { return contents(pid_file).find('\n') != std::string::npos; }))
        << "the program never ran";
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << WEXITSTATUS(status);
    const std::string pid = contents(pid_file).substr(0, contents(pid_file).find('\n'));
    EXPECT_TRUE(waitUntil([&] { return contents(log) == "ran\n"; })) << "the log holds: " << contents(log);
    EXPECT_TRUE(waitUntil([&] { return !runs(pid); })) << "the program it ran still runs";
}

} // namespace
