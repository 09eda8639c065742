// A test program killed (SIGKILL) at any moment while its private server
// starts leaves neither the server nor its folder. A program of its own
// starts the server as a test does; the test watches the start from outside
// and kills the program at each chosen moment.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_folder.h"
#include "common/wait_until.h"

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

// "pid name; " of each process with the text in its command line or its
// environment (as everything started from a program with that TMPDIR).
std::string naming(const std::string& text)
{
    std::string found;
    const auto has_text = [&](const std::string& entry) { return entry.find(text) != std::string::npos; };
    for (const Process& process : processes())
    {
        if (holds(process.arguments, has_text) || holds(process.environment, has_text))
            found += process.pid + " " + process.name + "; ";
    }
    return found;
}

// The program that starts a server, with TMPDIR the test's folder.
class Server_Program
{
public:
    Server_Program(const std::string& kind, const std::string& temporary)
    {
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> environment{"TMPDIR=" + temporary};
        for (char** entry = environ; *entry; ++entry)
        {
            if (std::string(*entry).rfind("TMPDIR=", 0) != 0)
                environment.push_back(*entry);
        }
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = PEMTOR_PRIVATE_SERVER_PROGRAM;
        std::vector<char*> argv{program.data(), const_cast<char*>(kind.c_str()), nullptr};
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

    ~Server_Program()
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

    void kill()
    {
        if (pid_ <= 0)
            return;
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
    // Given the server's folder.
    std::function<bool(const std::string& folder, Server_Program& program)> reached;
};

bool started(const std::string&, Server_Program& program)
{
    return program.said().find("started\n") == 0;
}

// For each moment, the program is killed once it is reached; then neither a
// process naming the server's folder nor anything in TMPDIR may stay.
void kill_at_moments(const std::string& kind, const std::string& prefix, const std::vector<Moment>& moments)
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
        Server_Program program(kind, temporary.path());
        std::string folder;
        const bool reached = waitUntil([&] {
            if (folder.empty())
            {
                for (const std::string& name : entries(temporary.path()))
                {
                    if (name.rfind(prefix, 0) == 0)
                        folder = temporary.path() + "/" + name;
                }
            }
            return (!folder.empty() && moment.reached(folder, program)) || program.ended();
        });
        program.kill();
        const std::string said = program.said();
        ASSERT_TRUE(reached) << "not reached within " << kHangBound.count() << " s; the program said: " << said;
        ASSERT_EQ(std::string::npos, said.find("not started")) << said;
        ASSERT_FALSE(folder.empty());
        EXPECT_TRUE(waitUntil([&] { return naming(temporary.path()).empty(); }, std::chrono::seconds(60),
                              std::chrono::milliseconds(50)))
            << "still running: " << naming(temporary.path());
        EXPECT_TRUE(waitUntil([&] { return entries(temporary.path()).empty(); }, std::chrono::seconds(60),
                              std::chrono::milliseconds(50)))
            << "left in TMPDIR: " << (entries(temporary.path()).empty() ? "" : entries(temporary.path())[0]);
    }
}

TEST(KillDuringStartTest, APrivateMariaDBStartLeavesNothing)
{
    kill_at_moments(
        "mariadb", "pemtor-mdb-",
        {
            {"its folder appears", [](const std::string&, Server_Program&) { return true; }},
            {"the start script runs",
             [](const std::string& folder, Server_Program&) {
                 return holds_process([&](const Process& process) {
                     return holds(process.arguments,
                                  [](const std::string& argument) {
                                      return argument.size() >= 21 &&
                                             argument.compare(argument.size() - 21, 21, "scripts/start-mariadb") == 0;
                                  }) &&
                            holds(process.arguments, [&](const std::string& argument) { return argument == folder; });
                 });
             }},
            {"its server appears", [](const std::string& folder,
                                      Server_Program&) { return runs("mariadbd", "--defaults-file=" + folder + "/"); }},
            {"its server answers while the start loads data",
             [](const std::string& folder, Server_Program&) {
                 return ::access((folder + "/mysqld.sock").c_str(), F_OK) == 0;
             }},
            {"the start has ended", started},
        });
}

TEST(KillDuringStartTest, APrivatePulseAudioStartLeavesNothing)
{
    if (std::system("command -v pulseaudio pactl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "PulseAudio is not installed";
    kill_at_moments("pulseaudio", "pemtor_pulse_",
                    {
                        {"its folder appears", [](const std::string&, Server_Program&) { return true; }},
                        {"its server appears",
                         [](const std::string& folder, Server_Program&) {
                             return holds_process([&](const Process& process) {
                                 return process.name == "pulseaudio" &&
                                        holds(process.environment, [&](const std::string& entry) {
                                            return entry == "XDG_RUNTIME_DIR=" + folder;
                                        });
                             });
                         }},
                        {"the start has ended", started},
                    });
}

} // namespace
