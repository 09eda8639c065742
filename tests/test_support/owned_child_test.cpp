// Owned_Child signals only a process that is still its unreaped child: once
// another wait has reaped it, its pid may name any process.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "common/owned_child.h"

namespace {

struct Pipe
{
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(0, ::pipe2(ends, O_CLOEXEC)); }
    ~Pipe()
    {
        for (const int end : ends)
        {
            if (end >= 0)
                ::close(end);
        }
    }
    void close(int which)
    {
        ::close(ends[which]);
        ends[which] = -1;
    }
};

std::string read_all(int fd)
{
    std::string got;
    char buffer[64];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) != 0)
    {
        if (n > 0)
            got.append(buffer, size_t(n));
        else if (errno != EINTR)
            break;
    }
    return got;
}

TEST(OwnedChildTest, AChildReapedElsewhereIsNoLongerOwned)
{
    Owned_Child child(::fork());
    ASSERT_GE(child.pid(), 0);
    if (child.pid() == 0)
        ::_exit(0);
    int status = -1;
    ASSERT_EQ(child.pid(), ::waitpid(child.pid(), &status, 0));
    EXPECT_FALSE(child.wait(status));
    EXPECT_FALSE(child) << "it keeps a pid that is no longer its child's";
}

// The pid of a process that is not our child, as a reaped child's pid is
// once reused: kill() leaves that process running.
TEST(OwnedChildTest, KillSignalsNoProcessThatIsNotItsChild)
{
    Pipe told;    // the stranger's pid, then whether it lived to be released
    Pipe release; // its end lets the stranger go
    Owned_Child parent(::fork());
    ASSERT_GE(parent.pid(), 0);
    if (parent.pid() == 0)
    {
        const pid_t stranger = ::fork();
        if (stranger == 0)
        {
            ::close(release.ends[1]);
            char byte;
            while (::read(release.ends[0], &byte, 1) < 0 && errno == EINTR)
            {}
            static const char alive[] = "alive";
            ssize_t ignored = ::write(told.ends[1], alive, sizeof alive - 1);
            (void)ignored;
            ::_exit(0);
        }
        char text[32];
        const int length = std::snprintf(text, sizeof text, "%d\n", int(stranger));
        ssize_t ignored = ::write(told.ends[1], text, size_t(length));
        (void)ignored;
        ::_exit(stranger > 0 ? 0 : 1);
    }
    release.close(0);
    int status = -1;
    ASSERT_TRUE(parent.wait(status));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::string pid_text;
    char c;
    while (::read(told.ends[0], &c, 1) == 1 && c != '\n')
        pid_text.push_back(c);
    const pid_t stranger = pid_t(std::stoi(pid_text));
    {
        Owned_Child not_ours(stranger);
        not_ours.kill();
        EXPECT_FALSE(not_ours);
    }
    told.close(1);
    release.close(1);
    const std::string said = read_all(told.ends[0]);
    if (said != "alive")
        ::kill(stranger, SIGKILL);
    EXPECT_EQ("alive", said) << "the stranger was killed";
}

} // namespace
