#include "common/exit_guard.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

void Exit_Guard::start(const std::string& command, const std::vector<std::string>& arguments)
{
    argv_ = {"/bin/bash", "-c", "while read -r -u 3 _; do :; done; " + command};
    argv_.insert(argv_.end(), arguments.begin(), arguments.end());
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    guard_ = spawn(ends[0]);
    ::close(ends[0]);
    if (guard_ < 0)
        ::close(ends[1]);
    else
        write_end_ = ends[1];
}

Exit_Guard::~Exit_Guard()
{
    if (argv_.empty())
        return;
    if (guard_ < 0)
    {
        // No guard: the command runs now, its watch ending at once.
        const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        guard_ = spawn(nothing);
        ::close(nothing);
    }
    else
    {
        ::close(write_end_);
    }
    if (guard_ > 0)
        ::waitpid(guard_, nullptr, 0);
}

// The guard keeps only the watched descriptor, as its 3, and lives in a
// session of its own: a signal to this program's process group, as a terminal
// or a test runner sends it, leaves it to do its work.
pid_t Exit_Guard::spawn(int watched) const
{
    std::vector<char*> argv;
    for (const std::string& argument : argv_)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // Only calls that are safe between fork and exec.
        ::setsid();
        if (watched == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(watched, 3);
        const int nothing = ::open("/dev/null", O_RDWR);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        ::dup2(nothing, STDERR_FILENO);
        ::close_range(4, ~0U, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}
