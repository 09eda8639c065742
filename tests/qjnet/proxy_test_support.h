// Support for the Unix-socket proxy tests: a temporary folder, a local TCP
// service run by a handler, Unix-socket clients (also as another user), and a
// private MariaDB server started by scripts/start-mariadb.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A fresh folder under /tmp, removed with everything in it.
class Temp_Folder
{
public:
    explicit Temp_Folder(const char* prefix);
    ~Temp_Folder();
    Temp_Folder(const Temp_Folder&) = delete;
    Temp_Folder& operator=(const Temp_Folder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Accepts connections on a loopback port and runs the handler for each on a
// thread of its own; the handler's descriptor is closed when it returns.
class Tcp_Service
{
public:
    explicit Tcp_Service(std::function<void(int)> handler);
    ~Tcp_Service();
    Tcp_Service(const Tcp_Service&) = delete;
    Tcp_Service& operator=(const Tcp_Service&) = delete;

    int port() const { return port_; }
    int accepted() const { return accepted_.load(); }

private:
    void accept_loop();

    std::function<void(int)> handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// A connected Unix-socket descriptor, or -1.
int connect_unix(const std::string& path);
// Writes everything; false on failure.
bool write_all(int fd, const std::string& data);
// Reads until size bytes arrived, the peer closed, or timeout_ms passed.
std::string read_up_to(int fd, size_t size, int timeout_ms = 10000);
// Whether the peer closes the connection within timeout_ms (no data counted).
bool sees_close(int fd, int timeout_ms = 5000);
// Bytes whose values depend on their position, so that a lost, repeated or
// reordered run shows.
std::string pattern(size_t size, unsigned seed);

// What a child process that became another user saw of the socket at path.
enum class Foreign_Result
{
    Closed,        // connected, then the connection was closed without data
    Data,          // connected and received data
    ConnectFailed, // could not connect
    Failed         // the child could not change user or never answered
};
Foreign_Result connect_as_user(const std::string& path, unsigned uid, unsigned gid);

// A private MariaDB server in a temporary folder (scripts/start-mariadb).
class Private_MariaDB
{
public:
    Private_MariaDB();
    ~Private_MariaDB();
    Private_MariaDB(const Private_MariaDB&) = delete;
    Private_MariaDB& operator=(const Private_MariaDB&) = delete;

    // 0 when the server did not start; output() says why.
    int port() const { return port_; }
    const std::string& output() const { return output_; }

private:
    Temp_Folder folder_;
    std::string script_;
    std::string output_;
    int port_ = 0;
};
