#include "common/private_mariadb.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Room for a proxy's "sockets/pemtor.sock.demo.64" in the folder; it keeps
// "mysqld.sock" within start-mariadb's limit of 100 bytes too.
constexpr size_t socket_room = 27;

std::string run_command(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return "popen failed";
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
        output += line;
    const int status = ::pclose(pipe);
    if (status != 0)
        output += "\n(exit status " + std::to_string(status) + ")";
    return output;
}

} // namespace

Private_MariaDB::Private_MariaDB()
    : folder_("pemtor-mdb-", socket_room), script_(std::string(PEMTOR_SOURCE_DIR) + "/scripts/start-mariadb")
{
    if (folder_.path().empty())
    {
        output_ = folder_.why_not().empty() ? "no temporary folder" : folder_.why_not();
        return;
    }
    output_ = run_command(script_ + " --dir " + folder_.path() + " 2>&1");
    const size_t at = output_.rfind("\nport=");
    if (at != std::string::npos && output_.find("exit status") == std::string::npos)
        port_ = std::atoi(output_.c_str() + at + 6);
    start_guard();
}

Private_MariaDB::~Private_MariaDB()
{
    if (guard_ > 0)
    {
        ::close(guard_write_end_);
        ::waitpid(guard_, nullptr, 0);
    }
    else if (!folder_.path().empty())
    {
        run_command(script_ + " --stop --dir " + folder_.path() + " 2>&1");
    }
}

// Made once the start has ended, whatever it came to: a stop then finds what
// the start left. The guard keeps only the pipe's read end, as its descriptor
// 3, and lives in a session of its own: a signal to this program's process
// group, as a terminal or a test runner sends it, leaves it to do its work.
void Private_MariaDB::start_guard()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    const char* const watch = "while read -r -u 3 _; do :; done; \"$0\" --stop --dir \"$1\"; rm -rf -- \"$1\"";
    const std::string folder = folder_.path();
    const char* const argv[] = {"/bin/bash", "-c", watch, script_.c_str(), folder.c_str(), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // Only calls that are safe between fork and exec.
        ::setsid();
        if (ends[0] == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(ends[0], 3);
        const int nothing = ::open("/dev/null", O_RDWR);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        ::dup2(nothing, STDERR_FILENO);
        ::close_range(4, ~0U, 0);
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(ends[0]);
    if (pid < 0)
    {
        ::close(ends[1]);
        return;
    }
    guard_ = pid;
    guard_write_end_ = ends[1];
}
