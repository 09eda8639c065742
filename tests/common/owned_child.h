// A child process a test forked or started, owned: however the test leaves
// the scope (an ASSERT, an exception), the child is killed (SIGKILL, which a
// stopped child takes too) and reaped, so that none is left behind, stopped
// or running, holding the test's output or a guard's socket.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <utility>

class Owned_Child
{
public:
    Owned_Child() = default;
    explicit Owned_Child(pid_t pid) : pid_(pid) {}
    ~Owned_Child() { kill(); }
    Owned_Child(const Owned_Child&) = delete;
    Owned_Child& operator=(const Owned_Child&) = delete;
    Owned_Child(Owned_Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    Owned_Child& operator=(Owned_Child&& other) noexcept
    {
        if (this != &other)
        {
            kill();
            pid_ = std::exchange(other.pid_, -1);
        }
        return *this;
    }

    pid_t pid() const { return pid_; }
    // Still ours to reap: started and not yet reaped.
    explicit operator bool() const { return pid_ > 0; }

    // Waits for its end and gives the status as waitpid does; false when it
    // was not ours to wait for. With WNOHANG in options, false too while it
    // runs on.
    bool wait(int& status, int options = 0)
    {
        if (pid_ <= 0)
            return false;
        pid_t got;
        while ((got = ::waitpid(pid_, &status, options)) < 0 && errno == EINTR)
        {}
        if (got != pid_)
        {
            // ECHILD: reaped elsewhere, and its pid may be a stranger's by now.
            if (got < 0 && errno == ECHILD)
                pid_ = -1;
            return false;
        }
        pid_ = -1;
        return true;
    }

    // Kills it, if it is still ours, and reaps it. A child that has ended
    // is reaped first, unsignalled: only while it is our unreaped child can
    // its pid name no other process.
    void kill()
    {
        if (pid_ <= 0)
            return;
        int ignored = 0;
        pid_t got;
        while ((got = ::waitpid(pid_, &ignored, WNOHANG)) < 0 && errno == EINTR)
        {}
        if (got == 0)
        {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, &ignored, 0) < 0 && errno == EINTR)
            {}
        }
        pid_ = -1;
    }

    // Gives up ownership: the caller reaps it.
    pid_t release() { return std::exchange(pid_, -1); }

private:
    pid_t pid_ = -1;
};
