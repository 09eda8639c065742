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

// Appends its second argument, as it stands, to the file its first names.
const char* const append_line = "printf '%s\\n' \"$1\" >> \"$0\"";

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
        guard.start(append_line, {log, line});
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
        guard.start(append_line, {log, "killed"});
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
    EXPECT_TRUE(waitUntil([&] { return contents(log) == "killed\n"; })) << "the log holds: " << contents(log);
}

} // namespace
