// This program's guard and kill tests, run again with every read of another
// process's /proc/PID/stat or status failing (ESRCH), as it does when that
// process ends between the open and the read: they pass, their output ends
// with them, and no fork of theirs stays. In slices, each a program of its
// own and a CTest test of its own, so that a loaded machine keeps each well
// within CTest's timeout; together the slices are those tests, each once.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/owned_child.h"
#include "common/wait_until.h"
#include "stand_in_process.h"

extern char** environ;

namespace {

// The guard and kill tests it reruns: all but the two of the database's
// servers.
const std::string guard_and_kill_tests = "ExitGuardTest.*:KillDuringStartTest.*";
const std::string left_out = "KillDuringStartTest.APrivateMariaDB*:KillDuringStartTest.TheDatabaseScript*";

struct Slice
{
    const char* name;  // the CTest test's last word
    const char* tests; // GoogleTest's patterns; none for the rest
};

// By their times: the cache's first making alone. The last takes every test
// that the others do not name, one added later too.
const Slice slices[] = {
    {"TheCachesFirstMaking", "KillDuringStartTest.TheCachesFirstMaking*"},
    {"ATestProgramWithItsTestPeer", "KillDuringStartTest.ATestProgramKilledWhileItsTestPeerRuns*"},
    {"PulseAudioAndSignalForwarding",
     "KillDuringStartTest.APrivatePulseAudioStart*:KillDuringStartTest.TheSignalForwardingScript*"},
    {"ProgramFolders",
     "KillDuringStartTest.AProgramFolderInARelativeTmpdir*:KillDuringStartTest.ATestProgramKilledBesideAStrangers*"},
    {"GuardsOfKilledPrograms", "ExitGuardTest.TheCommandRunsOnceTheProgramThatMadeItIsKilled:"
                               "ExitGuardTest.AProgramItRunsEndsOnceTheProgramThatMadeItIsKilled"},
    {"TheRest", nullptr},
};

// For --gtest_list_tests, which prints each case.
void PrintTo(const Slice& slice, std::ostream* out)
{
    *out << slice.name;
}

std::string filter_of(const Slice& slice)
{
    if (slice.tests)
        return std::string(slice.tests) + ":-" + left_out;
    std::string filter = guard_and_kill_tests + ":-" + left_out;
    for (const Slice& other : slices)
    {
        if (other.tests)
            filter += std::string(":") + other.tests;
    }
    return filter;
}

struct Program_Run
{
    std::string said;
    int status = -1;
    bool ended = false;
    bool closed = false;      // its output, by all that held it
    bool group_ended = false; // no fork of it runs
};

// This program with the arguments, the preload or not; in a group of its
// own, where what it forks stays, and which is killed in the end.
Program_Run run_this_program(const std::vector<std::string>& arguments, bool preloaded)
{
    Program_Run run;
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return run;
    std::vector<std::string> argv{"/proc/self/exe"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment;
    if (preloaded)
        environment.push_back(std::string("LD_PRELOAD=") + PEMTOR_PROC_READS_FAIL);
    for (char** entry = environ; *entry; ++entry)
    {
        if (std::string(*entry).rfind("LD_PRELOAD=", 0) != 0)
            environment.push_back(*entry);
    }
    std::vector<char*> args = exec_list(argv);
    std::vector<char*> envp = exec_list(environment);
    Owned_Child program(::fork());
    if (program.pid() == 0)
    {
        ::setpgid(0, 0);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(output[1]);
    if (program.pid() < 0)
    {
        ::close(output[0]);
        return run;
    }
    ::setpgid(program.pid(), program.pid());
    const pid_t group = program.pid();
    struct Kill_Group
    {
        pid_t group;
        ~Kill_Group() { ::kill(-group, SIGKILL); }
    } kill_group{group};

    // Its output until it ends, then until the output ends: bounded, as a
    // fork left holding it would hold it for ever. Its end only against a
    // hang: the cache's making alone takes minutes with many copies of it
    // beside busy cores, each of its steps bounded by its own test.
    const auto read_some = [&] {
        pollfd entry{output[0], POLLIN, 0};
        if (::poll(&entry, 1, 100) > 0)
        {
            char buffer[4096];
            const ssize_t got = ::read(output[0], buffer, sizeof buffer);
            if (got > 0)
                run.said.append(buffer, size_t(got));
            else if (got == 0 || errno != EINTR)
                run.closed = true;
        }
    };
    waitUntil(
        [&] {
            read_some();
            run.ended = run.ended || program.wait(run.status, WNOHANG);
            return run.ended;
        },
        kHangBound * 40, std::chrono::milliseconds(0));
    // Far beyond what its guards take, the program's end being theirs.
    waitUntil(
        [&] {
            read_some();
            return run.closed;
        },
        kHangBound * 2, std::chrono::milliseconds(0));
    ::close(output[0]);
    run.group_ended = waitUntil([&] { return ::kill(-group, 0) != 0; }, kHangBound * 2);
    return run;
}

class ProcReadsFailTest : public testing::TestWithParam<Slice>
{};

TEST_P(ProcReadsFailTest, TheGuardAndKillTestsPassAndLeaveNothingRunning)
{
    const Program_Run run = run_this_program({"--gtest_filter=" + filter_of(GetParam())}, true);
    EXPECT_TRUE(run.ended) << "it did not end";
    EXPECT_TRUE(run.closed) << "its output stays open after its end";
    EXPECT_TRUE(run.group_ended) << "a fork of it still runs";
    EXPECT_TRUE(run.ended && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.said;
}

INSTANTIATE_TEST_SUITE_P(Slice, ProcReadsFailTest, testing::ValuesIn(slices),
                         [](const testing::TestParamInfo<Slice>& info) { return std::string(info.param.name); });

// The tests a filter chooses, as --gtest_list_tests names them.
std::vector<std::string> tests_chosen_by(const std::string& filter)
{
    const Program_Run run = run_this_program({"--gtest_filter=" + filter, "--gtest_list_tests"}, false);
    EXPECT_TRUE(run.ended && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.said;
    std::vector<std::string> tests;
    std::istringstream lines(run.said);
    std::string suite;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.empty())
            continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (line[0] != ' ')
            suite = !word.empty() && word.back() == '.' ? word : std::string();
        else if (!suite.empty())
            tests.push_back(suite + word);
    }
    return tests;
}

// Each guard and kill test runs in exactly one slice, and each slice runs
// some: a test renamed would leave the slice that named it empty.
TEST(ProcReadsFailSlicesTest, TogetherTheyAreTheGuardAndKillTestsEachOnce)
{
    const std::vector<std::string> all = tests_chosen_by(guard_and_kill_tests + ":-" + left_out);
    ASSERT_FALSE(all.empty());
    std::map<std::string, std::string> slice_of;
    for (const Slice& slice : slices)
    {
        const std::vector<std::string> chosen = tests_chosen_by(filter_of(slice));
        EXPECT_FALSE(chosen.empty()) << slice.name << " runs no test";
        for (const std::string& test : chosen)
        {
            const auto [at, first] = slice_of.emplace(test, slice.name);
            EXPECT_TRUE(first) << test << " runs in both " << at->second << " and " << slice.name;
        }
    }
    std::set<std::string> wanted(all.begin(), all.end());
    for (const auto& [test, slice] : slice_of)
        EXPECT_EQ(1u, wanted.count(test)) << slice << " runs " << test << ", not a guard or kill test";
    for (const std::string& test : all)
        EXPECT_EQ(1u, slice_of.count(test)) << "no slice runs " << test;
}

} // namespace
