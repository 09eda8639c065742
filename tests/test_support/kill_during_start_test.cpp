// A test program killed (SIGKILL) at any moment while its private server
// starts leaves neither the server nor its folder. A program of its own
// starts the server as a test does; the test watches the start from outside
// and kills the program at each chosen moment. So too a test program killed
// while its test peer runs, and the database script killed once its server
// runs: nothing they made stays.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_folder.h"
#include "common/wait_until.h"
#include "process_tree.h"
#include "stand_in_process.h"

extern char** environ;

namespace {

// Empty when the file is gone or cannot be read: a process may end while
// its /proc files are read.
std::string contents(const std::string& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(got));
    ::close(fd);
    return text;
}

std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        while (const dirent* entry = ::readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

struct Process
{
    std::string pid;
    std::string name;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
};

std::vector<std::string> split_at_zeros(const std::string& text)
{
    std::vector<std::string> parts;
    for (size_t start = 0; start < text.size();)
    {
        const size_t end = text.find('\0', start);
        parts.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return parts;
}

// Every process but zombies (whose command line is empty).
std::vector<Process> processes()
{
    std::vector<Process> all;
    for (const std::string& pid : entries("/proc"))
    {
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string at = "/proc/" + pid;
        Process process{pid, contents(at + "/comm"), split_at_zeros(contents(at + "/cmdline")),
                        split_at_zeros(contents(at + "/environ"))};
        if (!process.name.empty() && process.name.back() == '\n')
            process.name.pop_back();
        if (!process.arguments.empty())
            all.push_back(process);
    }
    return all;
}

bool holds(const std::vector<std::string>& texts, const std::function<bool(const std::string&)>& match)
{
    for (const std::string& text : texts)
    {
        if (match(text))
            return true;
    }
    return false;
}

bool starts_with(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

bool holds_process(const std::function<bool(const Process&)>& match)
{
    for (const Process& process : processes())
    {
        if (match(process))
            return true;
    }
    return false;
}

// A process of that name with an argument that starts with the text.
bool runs(const std::string& name, const std::string& argument_start)
{
    return holds_process([&](const Process& process) {
        return process.name == name && holds(process.arguments, [&](const std::string& argument) {
                   return starts_with(argument, argument_start);
               });
    });
}

// "pid name (parent pid): command line; " of each process with the text in
// its command line or its environment (as everything started from a program
// with that TMPDIR).
std::string naming(const std::string& text)
{
    std::string found;
    const auto has_text = [&](const std::string& entry) { return entry.find(text) != std::string::npos; };
    for (const Process& process : processes())
    {
        if (!holds(process.arguments, has_text) && !holds(process.environment, has_text))
            continue;
        const std::string stat = contents("/proc/" + process.pid + "/stat");
        const size_t after_name = stat.rfind(") ");
        std::string parent = "?";
        if (after_name != std::string::npos && stat.size() > after_name + 4)
            parent = stat.substr(after_name + 4, stat.find(' ', after_name + 4) - after_name - 4);
        std::string command;
        for (const std::string& argument : process.arguments)
            command += (command.empty() ? "" : " ") + argument;
        found += process.pid + " " + process.name + " (parent " + parent + "): " + command.substr(0, 300) + "; ";
    }
    return found;
}

// A program watched from outside, with TMPDIR the test's folder and no
// folder of a test program's it would take for its own.
class Watched_Program
{
public:
    Watched_Program(std::vector<std::string> arguments, const std::string& temporary)
    {
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> environment{"TMPDIR=" + temporary};
        for (char** entry = environ; *entry; ++entry)
        {
            const std::string text = *entry;
            if (!starts_with(text, "TMPDIR=") && !starts_with(text, "PEMTOR_TEST_FOLDER=") &&
                !starts_with(text, "PEMTOR_TEST_SHORT_FOLDER="))
                environment.push_back(text);
        }
        std::vector<char*> envp = exec_list(environment);
        std::vector<char*> argv = exec_list(arguments);
        pid_ = ::fork();
        if (pid_ == 0)
        {
            ::dup2(output[1], STDOUT_FILENO);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(output[1]);
        output_ = output[0];
        ::fcntl(output_, F_SETFL, O_NONBLOCK);
    }

    ~Watched_Program()
    {
        kill();
        if (output_ >= 0)
            ::close(output_);
    }

    // What it has said so far.
    const std::string& said()
    {
        char buffer[4096];
        ssize_t got;
        while (output_ >= 0 && (got = ::read(output_, buffer, sizeof buffer)) > 0)
            said_.append(buffer, size_t(got));
        return said_;
    }

    bool ended()
    {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_)
            pid_ = -1;
        return pid_ <= 0;
    }

    // The program alone, or with every process it started, as CTest's
    // timeout kills a test's process tree.
    void kill(bool whole_tree = false)
    {
        if (pid_ <= 0)
            return;
        if (whole_tree)
        {
            for (const pid_t descendant : descendants(pid_))
                ::kill(descendant, SIGKILL);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string said_;
};

struct Moment
{
    const char* name;
    // Given TMPDIR.
    std::function<bool(const std::string& temporary, Watched_Program& program)> reached;
};

// The folder whose name starts with the prefix, in TMPDIR or in a test
// program's folder there; empty until there is one.
std::string folder_in(const std::string& temporary, const std::string& prefix)
{
    for (const std::string& name : entries(temporary))
    {
        const std::string path = temporary + "/" + name;
        if (starts_with(name, prefix))
            return path;
        for (const std::string& inner : entries(path))
        {
            if (starts_with(inner, prefix))
                return path + "/" + inner;
        }
    }
    return {};
}

// A moment of a server's start, given its folder once it has one.
Moment of_server(const char* name, const std::string& prefix,
                 std::function<bool(const std::string& folder, Watched_Program& program)> reached)
{
    return {name, [prefix, reached](const std::string& temporary, Watched_Program& program) {
                const std::string folder = folder_in(temporary, prefix);
                return !folder.empty() && reached(folder, program);
            }};
}

bool started(const std::string&, Watched_Program& program)
{
    return program.said().find("started\n") == 0;
}

// A process of that name started with TMPDIR the test's folder or in it.
bool runs_within(const std::string& name, const std::string& temporary)
{
    return holds_process([&](const Process& process) {
        return process.name == name && holds(process.environment, [&](const std::string& entry) {
                   return starts_with(entry, "TMPDIR=" + temporary);
               });
    });
}

// For each moment, the program is killed once it is reached; then neither a
// process naming TMPDIR nor anything in it may stay.
void kill_at_moments(const std::vector<std::string>& arguments, const std::vector<Moment>& moments,
                     bool whole_tree = false)
{
    for (const Moment& moment : moments)
    {
        SCOPED_TRACE(std::string("killed once ") + moment.name);
        // Room for the server's own short folder inside, which the sound
        // server keeps off a path with a blank or a quote.
        const Short_Temp_Folder::Root_Condition plain{"without a blank or a quote", [](const std::string& root) {
                                                          return root.find_first_of(" \t\n'\"\\") == std::string::npos;
                                                      }};
        Short_Temp_Folder temporary("pemtor-kill-", 45, ESL_Socket_Path::max_length, &plain);
        if (temporary.path().empty())
            GTEST_SKIP() << temporary.why_not();
        Watched_Program program(arguments, temporary.path());
        // Generous: the script's server loads its data first.
        const bool reached = waitUntil([&] { return moment.reached(temporary.path(), program) || program.ended(); },
                                       kHangBound * 4, std::chrono::milliseconds(5));
        program.kill(whole_tree);
        const std::string said = program.said();
        ASSERT_TRUE(reached) << "not reached; the program said: " << said;
        ASSERT_EQ(std::string::npos, said.find("not started")) << said;
        // Bounds beyond the guards' own (30 s before they kill what stays).
        EXPECT_TRUE(waitUntil([&] { return naming(temporary.path()).empty(); }, std::chrono::seconds(120),
                              std::chrono::milliseconds(50)))
            << "still running: " << naming(temporary.path());
        EXPECT_TRUE(waitUntil([&] { return entries(temporary.path()).empty(); }, std::chrono::seconds(120),
                              std::chrono::milliseconds(50)))
            << "left in TMPDIR: " << (entries(temporary.path()).empty() ? "" : entries(temporary.path())[0]);
    }
}

TEST(KillDuringStartTest, APrivateMariaDBStartLeavesNothing)
{
    const std::string prefix = "pemtor-mdb-";
    kill_at_moments(
        {PEMTOR_PRIVATE_SERVER_PROGRAM, "mariadb"},
        {
            of_server("its folder appears", prefix, [](const std::string&, Watched_Program&) { return true; }),
            of_server("the start script runs", prefix,
                      [](const std::string& folder, Watched_Program&) {
                          return holds_process([&](const Process& process) {
                              return holds(process.arguments,
                                           [](const std::string& argument) {
                                               return argument.size() >= 21 &&
                                                      argument.compare(argument.size() - 21, 21,
                                                                       "scripts/start-mariadb") == 0;
                                           }) &&
                                     holds(process.arguments,
                                           [&](const std::string& argument) { return argument == folder; });
                          });
                      }),
            of_server("its server appears", prefix,
                      [](const std::string& folder, Watched_Program&) {
                          return runs("mariadbd", "--defaults-file=" + folder + "/");
                      }),
            of_server("its server answers while the start loads data", prefix,
                      [](const std::string& folder, Watched_Program&) {
                          return ::access((folder + "/mysqld.sock").c_str(), F_OK) == 0;
                      }),
            {"the start has ended", started},
        });
}

TEST(KillDuringStartTest, APrivatePulseAudioStartLeavesNothing)
{
    if (std::system("command -v pulseaudio pactl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "PulseAudio is not installed";
    const std::string prefix = "pemtor_pulse_";
    kill_at_moments(
        {PEMTOR_PRIVATE_SERVER_PROGRAM, "pulseaudio"},
        {
            of_server("its folder appears", prefix, [](const std::string&, Watched_Program&) { return true; }),
            of_server("its server appears", prefix,
                      [](const std::string& folder, Watched_Program&) {
                          return holds_process([&](const Process& process) {
                              return process.name == "pulseaudio" &&
                                     holds(process.environment, [&](const std::string& entry) {
                                         return entry == "XDG_RUNTIME_DIR=" + folder;
                                     });
                          });
                      }),
            {"the start has ended", started},
        });
}

// The viewer's program tests start a test peer with its data in a folder of
// their own, and the program's home in another.
TEST(KillDuringStartTest, ATestProgramKilledWhileItsTestPeerRunsLeavesNothing)
{
    kill_at_moments(
        {PEMTOR_TESTS_PROGRAM, "--gtest_filter=PemtorApplicationTest.ALostConnection*"},
        {
            {"its test peer runs",
             [](const std::string& temporary, Watched_Program&) { return runs_within("pemtor-testpeer", temporary); }},
            {"its home is made and its test peer runs",
             [](const std::string& temporary, Watched_Program&) {
                 return !folder_in(temporary, "pemtor-app-").empty() && runs_within("pemtor-testpeer", temporary);
             }},
        });
}

// The script that checks the test system's database starts its server with
// start-mariadb, which leaves the script's process tree.
TEST(KillDuringStartTest, TheDatabaseScriptKilledOnceItsServerRunsLeavesNothing)
{
    kill_at_moments(
        {PEMTOR_SOURCE_DIR "/tests/testpeer_data/check_database.sh"},
        {
            {"its server appears",
             [](const std::string& temporary, Watched_Program&) { return runs_within("mariadbd", temporary); }},
            {"the start has printed its port",
             [](const std::string&, Watched_Program& program) {
                 return program.said().find("\nport=") != std::string::npos;
             }},
            {"its folder appears", [](const std::string& temporary,
                                      Watched_Program&) { return !folder_in(temporary, "pemtor-db.").empty(); }},
            // Its guard's first stop finds no server; the start, cut off
            // from its caller, goes on to launch one.
            {"its start copies the data folder, with no server yet",
             [](const std::string& temporary, Watched_Program&) {
                 const std::string folder = folder_in(temporary, "pemtor-db.");
                 return !folder.empty() && ::access((folder + "/data").c_str(), F_OK) == 0 &&
                        ::access((folder + "/my.cnf").c_str(), F_OK) != 0;
             }},
        });
}

// A relative TMPDIR names the folder from the working folder the program
// started in: the folder it makes is named absolutely, for the programs it
// starts elsewhere.
TEST(KillDuringStartTest, AProgramFolderInARelativeTmpdirIsNamedAbsolutely)
{
    Short_Temp_Folder temporary("pemtor-kill-", 45);
    if (temporary.path().empty())
        GTEST_SKIP() << temporary.why_not();
    const std::string relative =
        std::filesystem::relative(temporary.path(), std::filesystem::current_path()).string() + "/";
    ASSERT_NE('/', relative[0]);
    Watched_Program program({PEMTOR_PRIVATE_SERVER_PROGRAM, "idle"}, relative);
    ASSERT_TRUE(waitUntil([&] { return program.said().find("started\n") != std::string::npos || program.ended(); }))
        << program.said();
    const std::string folder = program.said().substr(0, program.said().find('\n'));
    EXPECT_EQ(0u, folder.rfind(temporary.path() + "/pt-", 0)) << folder;
    program.kill();
    EXPECT_TRUE(waitUntil([&] { return entries(temporary.path()).empty(); }, std::chrono::seconds(120),
                          std::chrono::milliseconds(50)))
        << "its folder stays";
}

// The first making of the seeded cache, where the server's own folder leaves
// its socket no room, goes in /tmp: killed at any moment, alone or with its
// process tree, the start leaves neither that work folder nor its server, and
// the cache holds nothing but a finished copy, or none.
TEST(KillDuringStartTest, TheCachesFirstMakingKilledLeavesNothingButAFinishedCache)
{
    // The server's folder: long enough to put the work in /tmp, short enough
    // for its own socket (start-mariadb's bounds).
    constexpr size_t folder_length = 84;
    Short_Temp_Folder temporary("pemtor-kill-", 8, folder_length);
    if (temporary.path().empty())
        GTEST_SKIP() << temporary.why_not();
    const std::string server_folder =
        temporary.path() + "/" + std::string(folder_length - temporary.path().size() - 1, 'd');
    const std::string script = PEMTOR_SOURCE_DIR "/scripts/start-mariadb";
    // The work folder of this start's making, once its own start runs.
    const auto work_folder = [&] {
        for (const Process& process : processes())
        {
            if (!holds(process.environment,
                       [&](const std::string& entry) { return entry == "TMPDIR=" + temporary.path(); }))
                continue;
            // Its own start's "--dir": the name the folder was made under,
            // not a template of the name (mktemp's, while it picks one).
            const std::vector<std::string>& arguments = process.arguments;
            const auto dir = std::find(arguments.begin(), arguments.end(), "--dir");
            if (std::find(arguments.begin(), arguments.end(), "--no-cache") != arguments.end() &&
                dir != arguments.end() && dir + 1 != arguments.end() &&
                starts_with(*(dir + 1), "/tmp/pemtor-mdb-cache."))
                return *(dir + 1);
        }
        return std::string();
    };
    struct Cut
    {
        const char* name;
        bool whole_tree;
        std::function<bool(const std::string& work)> reached;
    };
    const std::vector<Cut> cuts{
        {"its work folder is made", false, [](const std::string&) { return true; }},
        {"its server appears", true,
         [](const std::string& work) { return runs("mariadbd", "--defaults-file=" + work + "/"); }},
        // From the server's first answer until the making removes its work
        // folder: its data loaded, the server stopped, the copy staged.
        {"its server answers", false,
         [](const std::string& work) {
             return ::access((work + "/mysqld.sock").c_str(), F_OK) == 0 ||
                    ::access((work + "/seed").c_str(), F_OK) == 0;
         }},
    };
    for (const Cut& cut : cuts)
    {
        SCOPED_TRACE(std::string("killed once ") + cut.name + (cut.whole_tree ? ", with its tree" : ", alone"));
        // A cache of its own each time: killed alone, the start leaves its
        // making to finish.
        const std::string cache = temporary.path() + "/cache-" + std::to_string(&cut - cuts.data());
        std::string work;
        // Where a cut is missed the start goes on to a server of its own,
        // which must not outlive the test.
        struct Stop
        {
            std::string command;
            ~Stop() { (void)!std::system(command.c_str()); }
        } stop{"'" + script + "' --stop --dir '" + server_folder + "' >/dev/null 2>&1"};
        {
            Watched_Program start({script, "--dir", server_folder, "--cache", cache}, temporary.path());
            bool reached = false;
            waitUntil(
                [&] {
                    if (work.empty())
                        work = work_folder();
                    reached = !work.empty() && cut.reached(work);
                    return reached || start.ended();
                },
                kHangBound * 4, std::chrono::milliseconds(5));
            const bool ended = start.ended();
            start.kill(cut.whole_tree);
            ASSERT_TRUE(reached && !ended)
                << "not reached" << (ended ? " before the start ended" : "") << "; it said: " << start.said();
        }
        EXPECT_TRUE(waitUntil([&] { return naming(temporary.path()).empty(); }, std::chrono::seconds(120),
                              std::chrono::milliseconds(50)))
            << "still running: " << naming(temporary.path());
        EXPECT_TRUE(waitUntil([&] { return ::access(work.c_str(), F_OK) != 0; }, std::chrono::seconds(120),
                              std::chrono::milliseconds(50)))
            << "left in /tmp: " << work;
        for (const std::string& name : entries(cache))
        {
            const bool finished = ::access((cache + "/" + name + "/data/mysql").c_str(), F_OK) == 0;
            EXPECT_TRUE(name == "lock" || finished) << "left in the cache: " << name;
        }
    }
}

// A test program killed while processes it did not start name its folder or
// stand in it: another user's, and this user's without its mark. Its guard
// neither waits for them nor kills them, and the folder goes.
TEST(KillDuringStartTest, ATestProgramKilledBesideAStrangersProcessesLeavesThemAndRemovesItsFolder)
{
    Short_Temp_Folder temporary("pemtor-kill-", 45);
    if (temporary.path().empty())
        GTEST_SKIP() << temporary.why_not();
    // Others may pass through: another user's process stands in it.
    ::chmod(temporary.path().c_str(), 0711);
    Watched_Program program({PEMTOR_PRIVATE_SERVER_PROGRAM, "idle"}, temporary.path());
    ASSERT_TRUE(waitUntil([&] { return program.said().find("started\n") != std::string::npos || program.ended(); }))
        << program.said();
    const std::string folder = program.said().substr(0, program.said().find('\n'));
    ASSERT_EQ(0u, folder.rfind(temporary.path() + "/pt-", 0)) << "not a folder of its own: " << folder;

    std::vector<std::unique_ptr<Stand_In_Process>> strangers;
    strangers.push_back(std::make_unique<Stand_In_Process>(
        Stand_In_Process::Options{{folder, folder + "/x.sock", "--dir=" + folder}, {}, {}, false}));
    strangers.push_back(std::make_unique<Stand_In_Process>(Stand_In_Process::Options{{}, {}, folder, false}));
    if (Stand_In_Process::can_start_as_nobody())
        strangers.push_back(std::make_unique<Stand_In_Process>(
            Stand_In_Process::Options{{folder, "--defaults-file=" + folder + "/my.cnf"}, {}, folder, true}));
    for (const auto& stranger : strangers)
        ASSERT_TRUE(waitUntil([&] { return stranger->ready() || !stranger->runs(); }));

    program.kill();
    // Bounds beyond the guard's own (30 s before it kills what stays).
    EXPECT_TRUE(waitUntil([&] { return ::access(folder.c_str(), F_OK) != 0; }, std::chrono::seconds(120),
                          std::chrono::milliseconds(50)))
        << "its folder stays";
    for (size_t i = 0; i < strangers.size(); ++i)
        EXPECT_TRUE(strangers[i]->runs()) << "stranger " << i << " was ended";
}

// The test of how the demo passes signals on starts stand-ins of the build,
// the peer and pemtor, some in process groups of their own; killed with its
// process tree, as by CTest's timeout, it runs no trap.
TEST(KillDuringStartTest, TheSignalForwardingScriptKilledWithItsTreeLeavesNothing)
{
    // Its folder, whatever its name, once its stand-ins are written there.
    const auto work_folder = [](const std::string& temporary) {
        for (const std::string& name : entries(temporary))
        {
            if (::access((temporary + "/" + name + "/program").c_str(), F_OK) == 0)
                return temporary + "/" + name;
        }
        return std::string();
    };
    kill_at_moments(
        {PEMTOR_SOURCE_DIR "/tests/scripts/signal_forwarding_test.sh"},
        {
            {"its stand-ins are written",
             [&](const std::string& temporary, Watched_Program&) { return !work_folder(temporary).empty(); }},
            {"a stand-in of pemtor runs",
             [&](const std::string& temporary, Watched_Program&) {
                 const std::string folder = work_folder(temporary);
                 for (const std::string& name : folder.empty() ? std::vector<std::string>{} : entries(folder))
                 {
                     if (::access((folder + "/" + name + "/program.pid").c_str(), F_OK) == 0)
                         return true;
                 }
                 return false;
             }},
        },
        true);
}

} // namespace
