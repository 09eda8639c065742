// The guard that takes a test's servers with it: its command runs once the
// object ends, and once the program that made it is killed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/exit_guard.h"
#include "common/temp_folder.h"
#include "common/wait_until.h"
#include "process_tree.h"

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
    std::string made;
    {
        Exit_Guard guard;
        guard.start(append_lines, {log, line});
        made = guard.make_folder(folder.path(), "made-");
        ASSERT_FALSE(made.empty());
        EXPECT_TRUE(std::filesystem::is_directory(made));
        EXPECT_EQ(made.rfind(folder.path() + "/made-", 0), 0u) << made;
        EXPECT_EQ("", contents(log)) << "it ran while the object lived";
    }
    EXPECT_EQ(line + "\n" + made + "\n", contents(log)) << "the folder comes last";
}

// Killed alone, or with every process it started as CTest's timeout kills a
// test's process tree.
TEST(ExitGuardTest, TheCommandRunsOnceTheProgramThatMadeItIsKilled)
{
    for (const bool whole_tree : {false, true})
    {
        SCOPED_TRACE(whole_tree ? "with its process tree" : "alone");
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
            const std::string made = guard.make_folder(folder.path(), "made-") + "\n";
            (void)!::write(started[1], made.data(), made.size());
            for (;;)
                ::pause();
        }
        ::close(started[1]);
        char made[512] = {};
        const ssize_t read = ::read(started[0], made, sizeof made - 1);
        ::close(started[0]);
        // Stopped first, as CTest does, so that it starts nothing meanwhile.
        ::kill(child, SIGSTOP);
        if (whole_tree)
        {
            for (const pid_t descendant : descendants(child))
                ::kill(descendant, SIGKILL);
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_GT(read, 1) << "the child did not make its folder";
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_TRUE(waitUntil([&] { return contents(log) == std::string("killed\n") + made; }))
            << "the log holds: " << contents(log);
    }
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

// A daemon the program leaves behind that writes to the output for ever
// holds neither the run nor its output back: the run ends with the program,
// with all the program wrote.
TEST(ExitGuardTest, ARunEndsWithItsProgramWhileADaemonWritesOn)
{
    Temp_Folder folder("pemtor-guard-");
    ASSERT_FALSE(folder.path().empty());
    const std::string group_file = folder.path() + "/group";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        Exit_Guard guard;
        const Exit_Guard::Outcome done =
            guard.run({"/bin/sh", "-c", "echo $$ > \"$0\"; (exec yes daemon) & echo last", group_file});
        const bool whole = WIFEXITED(done.status) && done.output.find("last\n") != std::string::npos;
        ::_exit(whole ? 0 : 1);
    }
    int status = -1;
    const bool ended = waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    const std::string group = contents(group_file);
    if (!group.empty())
        ::kill(-std::stoi(group), SIGKILL);
    if (!ended)
    {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    ASSERT_TRUE(ended) << "the run waited on the daemon's output";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program's last line was lost";
}

} // namespace
