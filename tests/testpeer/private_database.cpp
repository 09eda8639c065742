/*
 * Runs the start script through the shell and waits for it, takes the port from the file it
 * leaves, and on destruction runs the same script to stop the server before deleting the folder.
 */
#include "private_database.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const std::string start_mariadb = PEMTOR_SOURCE_DIR "/scripts/start-mariadb";

} // namespace

Private_Database::Private_Database()
{
    // A short folder: the socket path must fit sun_path.
    char pattern[] = "/tmp/pemtor-db.XXXXXX";
    if (!mkdtemp(pattern))
        return;
    folder_ = pattern;
    const std::string command = start_mariadb + " --dir " + folder_ + " > " + folder_ + "/start.log 2>&1";
    // A missing or non-numeric port file leaves port_ at 0, which counts as a failed start.
    if (std::system(command.c_str()) == 0)
        std::ifstream(folder_ + "/port") >> port_;
    if (port_ <= 0) {
        std::ostringstream log;
        log << std::ifstream(folder_ + "/start.log").rdbuf();
        failure_ = log.str();
    }
}

Private_Database::~Private_Database()
{
    // Empty only when mkdtemp failed; a failed start still gets the stop and the removal.
    if (folder_.empty())
        return;
    const std::string command = start_mariadb + " --stop --dir " + folder_ + " > /dev/null 2>&1";
    (void)std::system(command.c_str());
    std::filesystem::remove_all(folder_);
}
