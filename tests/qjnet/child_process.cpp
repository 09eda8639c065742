/*
 * Runs a program with its standard streams on pipes and collects what it prints. The constructor
 * forks and executes, read_until gathers output into one growing string, and wait or the
 * destructor reaps the child. Time limits use the monotonic clock, so setting the system time does
 * not disturb them.
 */
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

long long now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

} // namespace

Child_Process::Child_Process(const std::vector<std::string>& argv)
{
    int to_child[2];
    int from_child[2];
    // When a pipe cannot be made, pid_ stays -1 and started() is false. Close-on-exec keeps the
    // child from holding the write end of its own input, which would hide the end of file from it.
    if (pipe2(to_child, O_CLOEXEC) != 0)
        return;
    if (pipe2(from_child, O_CLOEXEC) != 0)
    {
        ::close(to_child[0]);
        ::close(to_child[1]);
        return;
    }
    // Built before the fork, so the child need not allocate memory between fork and exec.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0)
    {
        // A test program killed first takes the child with it: a server
        // waiting for its one connection would wait for ever.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no signal would come; the changed parent id
        // reveals that.
        if (getppid() != parent)
            _exit(127);
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        dup2(from_child[1], 2);
        execvp(args[0], args.data());
        // A failed exec shows up as exit status 127, while started() is still true.
        _exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    input_ = to_child[1];
    output_fd_ = from_child[0];
}

Child_Process::~Child_Process()
{
    // Closing the input comes first, but wait(0) grants no time: a child still running at the
    // first check is killed.
    close_input();
    if (pid_ > 0)
        wait(0);
    if (output_fd_ >= 0)
        ::close(output_fd_);
}

bool Child_Process::read_until(const std::string& text, int timeout_ms, size_t from)
{
    long long deadline = now_ms() + timeout_ms;
    while (output_.find(text, from) == std::string::npos)
    {
        long long left = deadline - now_ms();
        if (left <= 0)
            return false;
        pollfd pfd = {output_fd_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the deadline check above decides.
        if (poll(&pfd, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = ::read(output_fd_, buffer, sizeof(buffer));
        if (n <= 0)
            return false;
        output_.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

void Child_Process::write_input(const std::string& text)
{
    size_t done = 0;
    while (input_ >= 0 && done < text.size())
    {
        // A pipe may take part of the text, so done advances by what was written.
        ssize_t n = ::write(input_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

void Child_Process::close_input()
{
    if (input_ >= 0)
        ::close(input_);
    input_ = -1;
}

int wait_for_exit(pid_t pid, int timeout_ms)
{
    long long deadline = now_ms() + timeout_ms;
    int status = 0;
    pid_t ended;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0)
    {
        if (now_ms() >= deadline)
        {
            kill(pid, SIGKILL);
            // Blocks until the killed child is reaped, so no zombie stays behind.
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(5000);
    }
    return ended == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Child_Process::wait(int timeout_ms)
{
    if (pid_ <= 0)
        return -1;
    const int status = wait_for_exit(pid_, timeout_ms);
    // Forgetting the id makes a second wait return -1 and keeps the destructor from signalling a
    // process that reused it.
    pid_ = -1;
    return status;
}
