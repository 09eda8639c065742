// The guard that takes a test's servers with it: its command runs once the
// object ends, and once the program that made it is killed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/exit_guard.h"
#include "common/owned_child.h"
#include "common/proc_file.h"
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
        // Killed and reaped on every path: stopped, it would hold this
        // program's output, and CTest with it, for ever.
        Owned_Child child(::fork());
        ASSERT_GE(child.pid(), 0);
        if (child.pid() == 0)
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
        ::kill(child.pid(), SIGSTOP);
        if (whole_tree)
        {
            for (const pid_t descendant : descendants(child.pid()))
                ::kill(descendant, SIGKILL);
        }
        ::kill(child.pid(), SIGKILL);
        int status = 0;
        ASSERT_TRUE(child.wait(status));
        ASSERT_GT(read, 1) << "the child did not make its folder";
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_TRUE(waitUntil([&] { return contents(log) == std::string("killed\n") + made; }))
            << "the log holds: " << contents(log);
    }
}

// A program still running when the program that started it is killed ends
// with it; one that has ended gives its output and status.
TEST(ExitGuardTest, AProgramItRunsEndsOnceTheProgramThatMadeItIsKilled)
{
    Temp_Folder folder("pemtor-guard-");
    ASSERT_FALSE(folder.path().empty());
    const std::string log = folder.path() + "/log";
    const std::string pid_file = folder.path() + "/pid";
    Owned_Child child(::fork());
    ASSERT_GE(child.pid(), 0);
    if (child.pid() == 0)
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
    ::kill(child.pid(), SIGKILL);
    int status = 0;
    ASSERT_TRUE(child.wait(status));
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << WEXITSTATUS(status);
    const pid_t pid = pid_t(std::atol(contents(pid_file).c_str()));
    EXPECT_TRUE(waitUntil([&] { return contents(log) == "ran\n"; })) << "the log holds: " << contents(log);
    EXPECT_TRUE(waitUntil([&] { return !process_runs(pid); })) << "the program it ran still runs";
}

// A daemon the program leaves behind that writes to the output for ever
// holds neither the run nor its output back: the run ends with the program,
// with all the program wrote.
TEST(ExitGuardTest, ARunEndsWithItsProgramWhileADaemonWritesOn)
{
    Temp_Folder folder("pemtor-guard-");
    ASSERT_FALSE(folder.path().empty());
    const std::string group_file = folder.path() + "/group";
    Owned_Child child(::fork());
    ASSERT_GE(child.pid(), 0);
    if (child.pid() == 0)
    {
        Exit_Guard guard;
        const Exit_Guard::Outcome done =
            guard.run({"/bin/sh", "-c", "echo $$ > \"$0\"; (exec yes daemon) & echo last", group_file});
        const bool whole = WIFEXITED(done.status) && done.output.find("last\n") != std::string::npos;
        ::_exit(whole ? 0 : 1);
    }
    int status = -1;
    const bool ended = waitUntil([&] { return child.wait(status, WNOHANG); });
    const std::string group = contents(group_file);
    if (!group.empty())
        ::kill(-std::stoi(group), SIGKILL);
    child.kill();
    ASSERT_TRUE(ended) << "the run waited on the daemon's output";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program's last line was lost";
}

// A fork of the program that runs on after the program's end holds the
// guard's channel open, and whatever output the program had: the guard's
// watch ends with the program all the same, and the removal takes the fork
// for the program's own, which it is, and kills it after the bound.
TEST(ExitGuardTest, AForkLeftRunningAtTheProgramsEndIsKilledAfterTheBound)
{
    Temp_Folder folder("pemtor-guard-");
    ASSERT_FALSE(folder.path().empty());
    int told[2];
    ASSERT_EQ(0, ::pipe(told));
    Owned_Child program(::fork());
    ASSERT_GE(program.pid(), 0);
    if (program.pid() == 0)
    {
        ::close(told[0]);
        ::setenv("EXIT_GUARD_BOUND", "1", 1);
        Exit_Guard guard;
        guard.start(". \"$1\"; m=$2; shift 2; remove_when_free \"$m\" '' \"$@\"",
                    {PEMTOR_SOURCE_DIR "/scripts/lib/exit_guard.bash", Exit_Guard::new_mark()});
        const std::string made = guard.make_folder(folder.path(), "made-");
        const pid_t left = ::fork();
        if (left == 0)
        {
            ::close(told[1]);
            for (;;)
                ::pause();
        }
        const std::string text = made + "\n" + std::to_string(left) + "\n";
        (void)!::write(told[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(told[1]);
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(told[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(got));
    ::close(told[0]);
    int status = -1;
    ASSERT_TRUE(program.wait(status));
    const size_t line = text.find('\n');
    ASSERT_NE(std::string::npos, line) << "the program told nothing";
    const std::string made = text.substr(0, line);
    const pid_t left = pid_t(std::atol(text.c_str() + line + 1));
    // Not this program's child: killed here should the guard not.
    struct Kill_Left
    {
        pid_t pid;
        ~Kill_Left()
        {
            if (pid > 0 && process_runs(pid))
                ::kill(pid, SIGKILL);
        }
    } kill_left{left};
    ASSERT_GT(left, 0);
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(waitUntil([&] { return !process_runs(left); })) << "the fork still runs";
    EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(made); })) << "the folder stays";
}

} // namespace
