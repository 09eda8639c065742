#include "silent_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Loopback addresses this test program's silent servers may take (the peers
// take 100 to 139).
constexpr int first_host = 140;
constexpr int last_host = 149;
// The version check's port: the QJ system's plain-TCP base, service 0.
constexpr unsigned short version_port = 7100;
// Only against a program that never connects: no test waits this long when
// it passes.
constexpr int safety_limit_ms = 60000;

bool readable(int descriptor)
{
    pollfd entry{descriptor, POLLIN, 0};
    return ::poll(&entry, 1, safety_limit_ms) == 1;
}

} // namespace

Silent_Server::Silent_Server()
{
    for (int host = first_host; host <= last_host && address_.empty(); ++host)
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0)
            return;
        const std::string address = "127.0.0." + std::to_string(host);
        sockaddr_in endpoint{};
        endpoint.sin_family = AF_INET;
        endpoint.sin_port = htons(version_port);
        ::inet_pton(AF_INET, address.c_str(), &endpoint.sin_addr);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint) == 0 &&
            ::listen(listener, 4) == 0)
        {
            listener_ = listener;
            address_ = address;
        }
        else
        {
            ::close(listener);
        }
    }
}

Silent_Server::~Silent_Server()
{
    close();
}

bool Silent_Server::await_request()
{
    if (listener_ < 0 || !readable(listener_))
        return false;
    connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return connection_ >= 0 && readable(connection_);
}

void Silent_Server::close()
{
    for (int* descriptor : {&connection_, &listener_})
    {
        if (*descriptor >= 0)
            ::close(*descriptor);
        *descriptor = -1;
    }
}
