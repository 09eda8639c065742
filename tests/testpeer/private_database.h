// A private MariaDB server with the sample recordings database, started by
// scripts/start-mariadb in a temporary folder for one test suite and stopped
// with it; failure() tells why when it could not start.
#pragma once

#include <string>

class Private_Database
{
public:
    // Starts the server; up() tells whether it came.
    Private_Database();
    // Stops it and removes the folder.
    ~Private_Database();
    Private_Database(const Private_Database&) = delete;
    Private_Database& operator=(const Private_Database&) = delete;

    bool up() const { return port_ > 0; }
    int port() const { return port_; }
    std::string socket() const { return folder_ + "/mysqld.sock"; }
    // The temporary folder, short enough for socket paths inside it.
    const std::string& folder() const { return folder_; }
    // What the start script said when the server did not come.
    const std::string& failure() const { return failure_; }

private:
    std::string folder_;
    std::string failure_;
    int port_ = 0;
};
