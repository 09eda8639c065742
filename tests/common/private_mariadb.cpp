#include "common/private_mariadb.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Room for a proxy's "sockets/pemtor.sock.demo.64" in the folder; it keeps
// "mysqld.sock" within start-mariadb's limit of 100 bytes too.
constexpr size_t socket_room = 27;

} // namespace

Private_MariaDB::Private_MariaDB()
{
    const std::string script = std::string(PEMTOR_SOURCE_DIR) + "/scripts/start-mariadb";
    // $1 the script, $2 the folder once it is made.
    guard_.start("[ -n \"${2-}\" ] || exit 0; \"$1\" --stop --dir \"$2\"; rm -rf -- \"$2\"", {script});
    const char* const prefix = "pemtor-mdb-";
    const std::string root = short_temp_root(prefix, socket_room, output_);
    folder_ = root.empty() ? std::string() : guard_.make_folder(root, prefix);
    if (folder_.empty())
    {
        if (output_.empty())
            output_ = "no temporary folder";
        return;
    }
    const Exit_Guard::Outcome start = guard_.run({script, "--dir", folder_});
    output_ = start.output;
    const size_t at = output_.rfind("\nport=");
    if (start.status == 0 && at != std::string::npos)
        port_ = std::atoi(output_.c_str() + at + 6);
    if (port_ > 0)
        return;
    port_ = 0;
    // What the start did, for the test's failure: the output alone does not
    // tell a start that failed from one whose end was not read.
    std::string how;
    if (start.status == -1)
        how = "it did not run";
    else if (WIFEXITED(start.status))
        how = "it exited with status " + std::to_string(WEXITSTATUS(start.status));
    else if (WIFSIGNALED(start.status))
        how = "it was ended by signal " + std::to_string(WTERMSIG(start.status));
    else
        how = "wait status " + std::to_string(start.status);
    if (start.status == 0)
        how += ", with no port line";
    output_ += "\n(" + script + " --dir " + folder_ + ": " + how + ")";
}
