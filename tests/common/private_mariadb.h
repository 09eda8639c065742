// A private MariaDB server with the sample recordings database in a
// temporary folder (scripts/start-mariadb), stopped with the object, or,
// when the test program is killed first (while the server starts too), as
// it dies. Tests that need it fail with output() when it did not start.
#pragma once

#include <string>

#include "common/exit_guard.h"
#include "common/temp_folder.h"

class Private_MariaDB
{
public:
    Private_MariaDB();
    Private_MariaDB(const Private_MariaDB&) = delete;
    Private_MariaDB& operator=(const Private_MariaDB&) = delete;

    // 0 when the server did not start; output() says why.
    int port() const { return port_; }
    const std::string& output() const { return output_; }
    std::string socket() const { return folder_ + "/mysqld.sock"; }
    // Short enough for socket paths inside it.
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    std::string output_;
    int port_ = 0;
    // Ends the start if it still runs, stops the server and removes its
    // folder, with the object or with this program however it ends. Started
    // before the folder is made; after it here, so it ends first.
    Exit_Guard guard_;
};
