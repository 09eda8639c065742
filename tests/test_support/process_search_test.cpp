// What the guards and the server stops look for among the processes
// (scripts/lib/processes.bash): a guard finds what its program started (the
// processes that carry its mark) of this user's, whatever they name; a stop
// finds this user's servers whose configuration lies in a folder, matched as
// a path. Neither finds a stranger's process that names the folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/exit_guard.h"
#include "common/proc_file.h"
#include "common/temp_folder.h"
#include "common/wait_until.h"
#include "stand_in_process.h"

namespace {

const std::string library = PEMTOR_SOURCE_DIR "/scripts/lib/exit_guard.bash";

// Runs a bash script with the library sourced, in a session of its own as a
// guard runs, and gives its standard output.
std::string run_guard_script(const std::string& script, const std::vector<std::string>& arguments,
                             const std::string& environment = {})
{
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return "pipe failed";
    std::vector<std::string> argv{"/bin/bash", "-c", ". \"$0\"; " + script, library};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (std::string& argument : argv)
        args.push_back(argument.data());
    args.push_back(nullptr);
    std::string entry = environment;
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::setsid();
        ::dup2(output[1], STDOUT_FILENO);
        if (!entry.empty())
            ::putenv(entry.data());
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(output[1]);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(output[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(got));
    ::close(output[0]);
    ::waitpid(pid, nullptr, 0);
    return text;
}

std::set<pid_t> pids_in(const std::string& lines)
{
    std::set<pid_t> pids;
    std::istringstream stream(lines);
    pid_t pid;
    while (stream >> pid)
        pids.insert(pid);
    return pids;
}

struct Form
{
    const char* name;
    std::vector<std::string> arguments; // "F" stands for the folder
    bool marked;                        // carries the guard's mark
    bool in_folder;                     // its working folder is the folder
    bool as_nobody;
    bool guard_finds;
    bool stop_finds; // as a server of the folder
};

TEST(ProcessSearchTest, AGuardFindsWhatItsProgramStartedAndAStopFindsTheFoldersServersOfThisUser)
{
    Temp_Folder temporary("pemtor-search-");
    ASSERT_FALSE(temporary.path().empty());
    const std::string folder = temporary.path() + "/F";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // Others may pass through: a stand-in of another user's stands in it.
    std::filesystem::permissions(temporary.path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    const std::string mark = Exit_Guard::new_mark();
    ASSERT_FALSE(mark.empty());

    const std::vector<Form> forms{
        {"the folder", {"F"}, true, false, false, true, false},
        {"a socket in it", {"F/x.sock"}, true, false, false, true, false},
        {"its configuration", {"--defaults-file=F/my.cnf"}, true, false, false, true, true},
        {"an option naming it", {"--dir=F"}, true, false, false, true, false},
        {"its name's start, F2", {"--defaults-file=F2/my.cnf", "F2"}, true, false, false, true, false},
        {"nothing, standing in it", {}, true, true, false, true, false},
        {"unmarked: the folder", {"F"}, false, false, false, false, false},
        {"unmarked: its configuration", {"--defaults-file=F/my.cnf"}, false, false, false, false, true},
        {"unmarked: standing in it", {}, false, true, false, false, false},
        {"another user's, marked: its configuration", {"--defaults-file=F/my.cnf"}, true, false, true, false, false},
        {"another user's: the folder", {"F", "F/x.sock"}, false, false, true, false, false},
    };
    std::vector<std::unique_ptr<Stand_In_Process>> processes;
    std::vector<const Form*> started;
    for (const Form& form : forms)
    {
        if (form.as_nobody && !Stand_In_Process::can_start_as_nobody())
            continue;
        Stand_In_Process::Options options;
        for (const std::string& argument : form.arguments)
        {
            std::string named = argument;
            const size_t at = named.find('F');
            named.replace(at, 1, folder);
            options.arguments.push_back(named);
        }
        if (form.marked)
            options.extra_environment = mark + "=1";
        if (form.in_folder)
            options.working_folder = folder;
        options.as_nobody = form.as_nobody;
        processes.push_back(std::make_unique<Stand_In_Process>(options));
        started.push_back(&form);
    }
    for (const auto& process : processes)
        ASSERT_TRUE(waitUntil([&] { return process->ready(); })) << "a stand-in did not start";

    const std::set<pid_t> guard_found = pids_in(run_guard_script("processes_marked \"$1\"", {mark}));
    const std::set<pid_t> stop_found =
        pids_in(run_guard_script("processes_with_argument \"--defaults-file=$1/\"", {folder}));
    for (size_t i = 0; i < processes.size(); ++i)
    {
        SCOPED_TRACE(started[i]->name);
        EXPECT_EQ(started[i]->guard_finds, guard_found.count(processes[i]->pid()) == 1);
        EXPECT_EQ(started[i]->stop_finds, stop_found.count(processes[i]->pid()) == 1);
    }

    // The removal kills what it finds once the bound has passed, leaves the
    // rest running, and the folder goes.
    run_guard_script("remove_when_free \"$1\" '' \"$2\"", {mark, folder}, "EXIT_GUARD_BOUND=1");
    EXPECT_FALSE(std::filesystem::exists(folder));
    for (size_t i = 0; i < processes.size(); ++i)
    {
        SCOPED_TRACE(started[i]->name);
        if (started[i]->guard_finds)
            EXPECT_TRUE(waitUntil([&] { return !processes[i]->runs(); })) << "still runs";
        else
            EXPECT_TRUE(processes[i]->runs()) << "was ended";
    }
}

// Without its program's processes, the removal waits for nothing: a
// stranger's process that names the folder or stands in it does not hold it
// up, whatever the bound.
TEST(ProcessSearchTest, AStrangersProcessDoesNotHoldUpTheRemoval)
{
    Temp_Folder temporary("pemtor-search-");
    ASSERT_FALSE(temporary.path().empty());
    const std::string folder = temporary.path() + "/F";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    Stand_In_Process naming({{folder, "--defaults-file=" + folder + "/my.cnf"}, {}, {}, false});
    Stand_In_Process standing({{}, {}, folder, false});
    ASSERT_TRUE(waitUntil([&] { return naming.ready() && standing.ready(); }));
    // Far beyond what the removal takes: it must not wait for the bound.
    const auto started = std::chrono::steady_clock::now();
    run_guard_script("remove_when_free \"$1\" '' \"$2\"", {Exit_Guard::new_mark(), folder},
                     "EXIT_GUARD_BOUND=" + std::to_string(kHangBound.count() * 4));
    EXPECT_LT(std::chrono::steady_clock::now() - started, kHangBound * 4) << "it waited for the bound";
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(naming.runs());
    EXPECT_TRUE(standing.runs());
}

// A script killed while a subshell of its runs on: the subshell is a fork
// of the script, and carries no mark a search can read, but it holds the
// guard's pipe, and the guard takes it for the script's own: it is killed
// after the bound, and the folder goes.
TEST(ProcessSearchTest, AScriptsSubshellThatRunsOnIsKilledAfterTheBound)
{
    Temp_Folder temporary("pemtor-search-");
    ASSERT_FALSE(temporary.path().empty());
    const std::string said =
        run_guard_script("exit_guard_start ''; guarded_folder f \"$1\" held. || exit 1; echo \"$f\"; "
                         "( while :; do sleep 0.2; done ) >/dev/null 2>&1 & echo $!; kill -KILL $BASHPID",
                         {temporary.path()}, "EXIT_GUARD_BOUND=1");
    std::istringstream lines(said);
    std::string folder;
    pid_t subshell = 0;
    lines >> folder >> subshell;
    // Not this program's child: killed here should the guard not.
    struct Kill_Left
    {
        pid_t pid;
        ~Kill_Left()
        {
            if (pid > 0 && process_runs(pid))
                ::kill(pid, SIGKILL);
        }
    } kill_left{subshell};
    ASSERT_GT(subshell, 0) << said;
    EXPECT_TRUE(waitUntil([&] { return !process_runs(subshell); })) << "the subshell still runs";
    EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(folder); })) << "its folder stays";
}

// A stop command that never returns holds the removal no longer than the
// bound and a few seconds, however many folders it runs for: their runs
// share that limit. Each row is bounded against the wait it avoids: the
// stop's own 300 s for one folder; for more, each run's limit of its own,
// which would take that many times the shared one (a time-out never ends
// early).
TEST(ProcessSearchTest, AStopThatHangsHoldsTheRemovalOnlyUntilTheBound)
{
    // EXIT_GUARD_BOUND below, and the 5 s the runs have after it.
    constexpr std::chrono::seconds shared_limit{1 + 5};
    Temp_Folder temporary("pemtor-search-");
    ASSERT_FALSE(temporary.path().empty());
    // Each row at once, in a thread of its own: each waits out the bound.
    std::vector<std::future<std::chrono::steady_clock::duration>> rows;
    for (int folders = 1; folders <= 3; ++folders)
    {
        std::vector<std::string> arguments{Exit_Guard::new_mark()};
        for (int i = 0; i < folders; ++i)
        {
            arguments.push_back(temporary.path() + "/" + std::to_string(folders) + "-" + std::to_string(i));
            ASSERT_TRUE(std::filesystem::create_directory(arguments.back()));
        }
        rows.push_back(std::async(std::launch::async, [arguments] {
            const auto started = std::chrono::steady_clock::now();
            run_guard_script("remove_when_free \"$1\" 'exec sleep 300' \"${@:2}\"", arguments, "EXIT_GUARD_BOUND=1");
            return std::chrono::steady_clock::now() - started;
        }));
    }
    for (size_t row = 0; row < rows.size(); ++row)
    {
        const size_t folders = row + 1;
        SCOPED_TRACE(std::to_string(folders) + " folder(s)");
        const std::chrono::steady_clock::duration took = rows[row].get();
        if (folders == 1)
            EXPECT_LT(took, kHangBound) << "it waited for the stop";
        else
            EXPECT_LT(took, static_cast<int>(folders) * shared_limit) << "each run had a limit of its own";
    }
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path())) << "a folder stays";
}

} // namespace
