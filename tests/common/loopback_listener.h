// A TCP listener on a free port of the loopback address, for tests that play
// the far end of a connection by hand.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class Loopback_Listener
{
public:
    Loopback_Listener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd_, 4) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~Loopback_Listener()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Loopback_Listener(const Loopback_Listener&) = delete;
    Loopback_Listener& operator=(const Loopback_Listener&) = delete;

    int fd() const { return fd_; }
    // 0 when it does not listen.
    unsigned int port() const { return port_; }

private:
    int fd_ = -1;
    unsigned int port_ = 0;
};
