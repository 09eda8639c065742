// The QJ test peer as its own process on its default ports at the first free
// loopback address 127.0.0.N of this program's range (tests run side by side
// under ctest), serving a private copy of the sample users and debug
// configuration, and relaying the database port to a private MariaDB with the
// sample recordings (a sign-in opens the recordings database).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "child_process.h"
#include "common/private_mariadb.h"
#include "common/temp_folder.h"

class Peer_Process
{
public:
    // adjust_data, when given, may change the copied data files before the
    // peer reads them; it gets their folder.
    explicit Peer_Process(const std::function<void(const std::string& data_folder)>& adjust_data = nullptr);

    // True once the peer has said it listens with its database running.
    bool ready() const { return ready_; }
    const std::string& address() const { return address_; }
    void command(const std::string& line) { process_->write_line(line); }
    Child_Process& output() { return *process_; }
    // What the database answers to the statement, run as its administrator,
    // one line per row; the error when it fails.
    std::string ask_database(const std::string& statement) const;
    // The database's connections of the account that viewers get, and the
    // count of connections it saw cut without a goodbye; -1 when it did not
    // answer.
    int viewer_connections() const;
    int aborted_connections() const;

private:
    void start(const std::string& address);

    Private_MariaDB database_;
    Temp_Folder data_;
    std::string address_;
    std::unique_ptr<Child_Process> process_;
    bool ready_ = false;
};
