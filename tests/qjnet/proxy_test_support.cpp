/*
 * Serves loopback TCP connections with a handler supplied by the test, and gives tests the client
 * side of Unix sockets. The service runs one accepting thread plus a thread for each connection,
 * and its destructor waits for them all. The socket helpers work on plain descriptors that the
 * caller closes, and bound their waiting with poll. The checks made as another user run in a
 * forked child, which can hand back only its exit status, so their results are small integers.
 */
#include "proxy_test_support.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/owned_child.h"

Tcp_Service::Tcp_Service(std::function<void(int)> handler) : handler_(std::move(handler))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address asks for port 0, so the kernel picks a free port and getsockname reads it
    // back. If any of the three calls fails, port_ stays 0.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0 && ::listen(listener_, 8) == 0)
        port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

Tcp_Service::~Tcp_Service()
{
    // The accepting thread is joined first, so nothing can append to workers_ while its threads
    // are joined below. A handler that does not return by itself blocks this destructor.
    stop_ = true;
    acceptor_.join();
    ::close(listener_);
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::thread& worker : workers_)
        worker.join();
}

void Tcp_Service::accept_loop()
{
    while (!stop_)
    {
        pollfd entry{listener_, POLLIN, 0};
        // The 20 ms limit lets the loop look at stop_ again when nobody connects.
        if (::poll(&entry, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++accepted_;
        std::lock_guard<std::mutex> lock(mutex_);
        workers_.emplace_back([this, fd] {
            handler_(fd);
            ::close(fd);
        });
    }
}

int connect_unix(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool write_all(int fd, const std::string& data)
{
    for (size_t done = 0; done < data.size();)
    {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of SIGPIPE. A send may
        // take only part of the data, so the loop goes on from done.
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

std::string read_up_to(int fd, size_t size, int timeout_ms)
{
    std::string received;
    std::vector<char> buffer(65536);
    while (received.size() < size)
    {
        pollfd entry{fd, POLLIN, 0};
        // The time-out starts afresh for each wait, so a slow but steady peer can keep the whole
        // call going much longer.
        if (::poll(&entry, 1, timeout_ms) <= 0)
            break;
        // Never asks for more than is still missing; later bytes stay in the socket for the next
        // read.
        const ssize_t n = ::recv(fd, buffer.data(), std::min(buffer.size(), size - received.size()), 0);
        if (n <= 0)
            break;
        received.append(buffer.data(), size_t(n));
    }
    return received;
}

bool sees_close(int fd, int timeout_ms)
{
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, timeout_ms) <= 0)
        return false;
    char byte;
    // Zero means an orderly end of stream. If data came instead, one byte of it is consumed and
    // the answer is false.
    return ::recv(fd, &byte, 1, 0) == 0;
}

std::string pattern(size_t size, unsigned seed)
{
    std::string data(size, '\0');
    // With seed 0 the values start 0, 131, 6 (262 & 0xFF). The product alone would repeat every
    // 256 bytes; i / 4093 shifts it by one after each 4093 bytes.
    for (size_t i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 4093 + seed) & 0xFF);
    return data;
}

int run_as_user(unsigned uid, unsigned gid, const std::function<int()>& body)
{
    constexpr int could_not_change = 255;
    Owned_Child child(::fork());
    if (child.pid() == 0)
    {
        // The user is changed last, because giving up root also gives up the right to change the
        // groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(could_not_change);
        ::_exit(body());
    }
    if (!child)
        return -1;
    int status = 0;
    // 255 is kept for the failed change of user, so a body returning 255 is reported as -1 too.
    if (!child.wait(status) || !WIFEXITED(status) || WEXITSTATUS(status) == could_not_change)
        return -1;
    return WEXITSTATUS(status);
}

Short_Temp_Folder::Root_Condition reachable_by(unsigned uid, unsigned gid)
{
    return {"that user " + std::to_string(uid) + " may pass through", [uid, gid](const std::string& root) {
                // A child that could not change user gives -1, which counts as not reachable.
                return run_as_user(uid, gid, [&] { return ::access(root.c_str(), X_OK) == 0 ? 0 : 1; }) == 0;
            }};
}

Foreign_Result connect_as_user(const std::string& path, unsigned uid, unsigned gid)
{
    // The enumerators travel as the exit status: Closed is 0, Data 1, ConnectFailed 2. Failed is
    // never sent; it stands for the -1 of run_as_user.
    const int seen = run_as_user(uid, gid, [&] {
        const int fd = connect_unix(path);
        if (fd < 0)
            return int(Foreign_Result::ConnectFailed);
        // Generous for a loaded machine; reached only when the connection stays open.
        pollfd entry{fd, POLLIN, 0};
        char byte;
        if (::poll(&entry, 1, 30000) == 1 && ::recv(fd, &byte, 1, 0) == 0)
            return int(Foreign_Result::Closed);
        return int(Foreign_Result::Data);
    });
    return seen < 0 ? Foreign_Result::Failed : Foreign_Result(seen);
}
