#include "common/private_mariadb.h"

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
    // Once the start has ended, whatever it came to: a stop then finds what
    // the start left.
    guard_.start("\"$0\" --stop --dir \"$1\"; rm -rf -- \"$1\"", {script_, folder_.path()});
}
