// Support for the Unix-socket proxy tests: a local TCP service run by a
// handler and Unix-socket clients (also as another user).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/private_mariadb.h"
#include "common/temp_folder.h"
#include "common/wait_until.h"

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
// Reads until size bytes arrived, the peer closed, or timeout_ms passed
// without a byte (by default a bound only against a hang).
std::string read_up_to(int fd, size_t size, int timeout_ms = kHangBoundMs);
// Whether the peer closes the connection within timeout_ms (no data counted).
bool sees_close(int fd, int timeout_ms = kHangBoundMs);
// Bytes whose values depend on their position, so that a lost, repeated or
// reordered run shows.
std::string pattern(size_t size, unsigned seed);

// The user the tests act as when they need another one: nobody.
constexpr unsigned other_user_id = 65534;

// Runs body in a child process that became the user uid:gid, without the
// supplementary groups of ours; body's result (0 to 254), or -1 when the
// child could not change user or did not end normally.
int run_as_user(unsigned uid, unsigned gid, const std::function<int()>& body);

// For a Short_Temp_Folder that another user must reach: a root that user may
// pass through (an owner-only TMPDIR keeps every other user out).
Short_Temp_Folder::Root_Condition reachable_by(unsigned uid, unsigned gid);

// What a child process that became another user saw of the socket at path.
enum class Foreign_Result
{
    Closed,        // connected, then the connection was closed without data
    Data,          // connected and received data
    ConnectFailed, // could not connect
    Failed         // the child could not change user or never answered
};
Foreign_Result connect_as_user(const std::string& path, unsigned uid, unsigned gid);
