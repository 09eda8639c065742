// A process that only waits, with the command line, environment, working
// folder and user a test gives it: a stand-in for a server, or for a
// stranger's process that names a test's folder. It waits on a pipe this
// object holds, so it starts nothing meanwhile, and ends with the object.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

extern char** environ;

// The texts as execve takes them, ended by a null pointer; they must outlive
// the result.
inline std::vector<char*> exec_list(std::vector<std::string>& texts)
{
    std::vector<char*> list;
    for (std::string& text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

class Stand_In_Process
{
public:
    struct Options
    {
        std::vector<std::string> arguments; // after "sh -c 'read _' stand-in"
        std::string extra_environment;      // "NAME=VALUE", or empty
        std::string working_folder;         // empty: the test's
        bool as_nobody = false;             // user and group 65534 (root only)
    };

    // Whether processes of another user can be started here.
    static bool can_start_as_nobody() { return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0; }

    explicit Stand_In_Process(Options options)
    {
        int gate[2];
        if (::pipe2(gate, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> argv;
        if (options.as_nobody)
            argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        for (const char* part : {"/bin/sh", "-c", "read _", "stand-in"})
            argv.push_back(part);
        argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry)
            environment.push_back(*entry);
        if (!options.extra_environment.empty())
            environment.push_back(options.extra_environment);
        std::vector<char*> args = exec_list(argv);
        std::vector<char*> envp = exec_list(environment);
        pid_ = ::fork();
        if (pid_ == 0)
        {
            ::dup2(gate[0], STDIN_FILENO);
            if (!options.working_folder.empty() && ::chdir(options.working_folder.c_str()) != 0)
                ::_exit(126);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        ::close(gate[0]);
        gate_ = gate[1];
    }

    ~Stand_In_Process()
    {
        if (pid_ > 0)
        {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (gate_ >= 0)
            ::close(gate_);
    }

    Stand_In_Process(const Stand_In_Process&) = delete;
    Stand_In_Process& operator=(const Stand_In_Process&) = delete;

    pid_t pid() const { return pid_; }

    // Whether it still runs: not ended, whoever ended it.
    bool runs()
    {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_)
            pid_ = -1;
        return pid_ > 0;
    }

    // Whether the shell runs its command by now (no longer setpriv or the
    // fork), so that what the searches read is the stand-in's own.
    bool ready() const
    {
        std::ifstream file("/proc/" + std::to_string(pid_) + "/cmdline");
        std::string first;
        std::getline(file, first, '\0');
        return first == "/bin/sh";
    }

private:
    pid_t pid_ = -1;
    int gate_ = -1;
};
